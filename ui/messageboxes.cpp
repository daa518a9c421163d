#include "messageboxes.h"

namespace zelvan {
namespace {

class QtMessageBoxes : public MessageBoxes {
 public:
  void Show(QWidget* owner, const QString& text, const QString& caption,
            QMessageBox::Icon icon) override {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
  }
};

}  // namespace

MessageBoxes& MessageBoxes::Standard() {
  static QtMessageBoxes boxes;
  return boxes;
}

}  // namespace zelvan
