#include "messageboxes.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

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
    // The box sizes itself to its text; a row of the caption's width holds it
    // open wider where the caption is the longer.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
      grid->addItem(new QSpacerItem(BoxWidthForCaption(caption, box.font()), 0), grid->rowCount(),
                    0, 1, grid->columnCount());
    box.exec();
  }
};

}  // namespace

MessageBoxes& MessageBoxes::Standard() {
  static QtMessageBoxes boxes;
  return boxes;
}

int BoxWidthForCaption(const QString& caption, const QFont& font) {
  // Window managers draw captions larger than the text of the window, often in
  // bold, and put the window's buttons beside them, each about two lines wide.
  QFont title(font);
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.25);
  const QFontMetrics metrics(title);
  return metrics.horizontalAdvance(caption) + 8 * metrics.height();
}

}  // namespace zelvan
