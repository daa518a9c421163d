#include "logpane.h"

#include <QPainter>
#include <QPen>
#include <QTextOption>
#include <algorithm>

namespace zelvan {

LogPane::LogPane(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Room for a frame of two pixels around the text, whatever the style's own.
  const int room = std::max(0, 2 - frameWidth());
  setViewportMargins(room, room, room, room);
}

bool LogPane::event(QEvent* event) {
  const bool handled = QPlainTextEdit::event(event);
  // The frame is painted here, around the viewport, which paints itself.
  if (event->type() == QEvent::Paint && hasFocus()) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  return handled;
}

void LogPane::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  update();
}

void LogPane::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  update();
}

}  // namespace zelvan
