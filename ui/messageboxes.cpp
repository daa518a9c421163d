#include "messageboxes.h"

namespace zelvan {
namespace {

class QtMessageBoxes : public MessageBoxes {
 public:
  void Show(QWidget* owner, const QString& text, const QString& caption,
            QMessageBox::Icon icon) override {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    // With an owner or without, no command of the window may start while a box
    // waits: it could run over a slot that the waiting command is replacing.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
};

}  // namespace

MessageBoxes& MessageBoxes::Standard() {
  static QtMessageBoxes boxes;
  return boxes;
}

}  // namespace zelvan
