#ifndef ZELVAN_LOGPANE_H
#define ZELVAN_LOGPANE_H

#include <QPlainTextEdit>

namespace zelvan {

// The log pane: a plain text edit that wraps its lines at the pane's width,
// breaking a path that has no room anywhere, and that draws a frame in the
// highlight colour while it has the focus, which the platform's style draws
// for single-line edits only.
class LogPane : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LogPane(const QString& text, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace zelvan

#endif  // ZELVAN_LOGPANE_H
