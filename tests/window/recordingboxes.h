#ifndef ZELVAN_RECORDINGBOXES_H
#define ZELVAN_RECORDINGBOXES_H

#include <QPointer>
#include <vector>

#include "messageboxes.h"

namespace zelvan {

// Keeps every box instead of showing it, so that no test waits on one. With
// `show` set it also shows each as the program does; then something must close it.
class RecordingBoxes : public MessageBoxes {
 public:
  struct Box {
    QWidget* owner;
    QString text;
    QString caption;
    QMessageBox::Icon icon;
  };

  void Show(QWidget* owner, const QString& text, const QString& caption,
            QMessageBox::Icon icon) override {
    boxes.push_back({owner, text, caption, icon});
    if (show) MessageBoxes::Standard().Show(owner, text, caption, icon);
  }

  std::vector<Box> boxes;
  bool show = false;
};

}  // namespace zelvan

#endif  // ZELVAN_RECORDINGBOXES_H
