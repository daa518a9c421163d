#ifndef ZELVAN_MODALCLOSER_H
#define ZELVAN_MODALCLOSER_H

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace zelvan {

// While it lives, every dialog and menu that opens, modal or not, is handed to
// `probe` once it waits for the user, and is then closed, so that no test waits
// on it. A window that opens while a probe runs is closed unprobed.
class ModalCloser : public QObject {
 public:
  struct Shown {
    QPointer<QWidget> window;
    const char* className;
    Qt::WindowModality modality;
  };

  explicit ModalCloser(std::function<void(QWidget*)> probe = {}) : probe_(std::move(probe)) {
    qApp->installEventFilter(this);
  }
  ~ModalCloser() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() ||
        (qobject_cast<QDialog*>(window) == nullptr && qobject_cast<QMenu*>(window) == nullptr))
      return false;
    shown.push_back({window, window->metaObject()->className(), window->windowModality()});
    QTimer::singleShot(0, window, [this, window] { ProbeAndClose(window); });
    return false;
  }

  std::vector<Shown> shown;

 private:
  void ProbeAndClose(QWidget* window) {
    if (probe_ && !probing_) {
      probing_ = true;
      probe_(window);
      probing_ = false;
    }
    // A probe may have ended the dialog itself, with OK.
    if (!window->isVisible()) return;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else {
      window->close();
    }
  }

  std::function<void(QWidget*)> probe_;
  bool probing_ = false;
};

}  // namespace zelvan

#endif  // ZELVAN_MODALCLOSER_H
