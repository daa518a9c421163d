#ifndef ZELVAN_MESSAGEBOXES_H
#define ZELVAN_MESSAGEBOXES_H

#include <QMessageBox>
#include <QString>

class QWidget;

namespace zelvan {

// Where the window's message boxes go. Standard() shows real boxes; tests put a
// recorder in its place, so that no test waits on a box.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;

  // A box with the text, the caption and one OK button, modal for the whole
  // application; returns when the user has closed it. With an owner the box
  // belongs to that window; with none, to nobody.
  virtual void Show(QWidget* owner, const QString& text, const QString& caption,
                    QMessageBox::Icon icon) = 0;

  static MessageBoxes& Standard();
};

// The least width of a box whose window manager must show its caption whole
// beside the caption's buttons, for a box drawn in `font`. Standard() boxes
// are at least this wide.
int BoxWidthForCaption(const QString& caption, const QFont& font);

}  // namespace zelvan

#endif  // ZELVAN_MESSAGEBOXES_H
