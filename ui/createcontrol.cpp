#include "createcontrol.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "appicon.h"
#include "logpane.h"

namespace zelvan {
namespace {

QWidget* MakeWidget(const DialogControl& control, const QRect& rect, QWidget* parent) {
  const QString text = QString::fromUtf8(control.text);
  switch (control.kind) {
    case ControlKind::kDefPushButton:
    case ControlKind::kPushButton: {
      auto* button = new QPushButton(text, parent);
      button->setDefault(control.kind == ControlKind::kDefPushButton);
      // A click takes the focus, so a code edit has stored its text before the
      // click's command runs.
      button->setFocusPolicy(Qt::StrongFocus);
      return button;
    }
    case ControlKind::kLText:
    case ControlKind::kRText: {
      auto* label = new QLabel(text, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment((control.kind == ControlKind::kLText ? Qt::AlignLeft : Qt::AlignRight) |
                          Qt::AlignTop);
      return label;
    }
    case ControlKind::kEditText:
      return new QLineEdit(text, parent);
    case ControlKind::kMultiLineEditText: {
      auto* pane = new LogPane(text, parent);
      pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      pane->setTabChangesFocus(true);
      return pane;
    }
    case ControlKind::kIcon: {
      auto* icon = new QLabel(parent);
      const int side = std::min(rect.width(), rect.height());
      icon->setPixmap(AppIcon().pixmap(QSize(side, side), parent->devicePixelRatioF()));
      icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return icon;
    }
  }
  return new QWidget(parent);
}

}  // namespace

int TextHeight(const QWidget& control) {
  if (qobject_cast<const QLineEdit*>(&control) != nullptr)
    return control.minimumSizeHint().height();
  const int frame = control.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &control);
  return control.fontMetrics().height() + 2 * frame;
}

QWidget* CreateControl(const DialogControl& control, const DialogUnits& units, QWidget* parent) {
  QRect rect = units.Map(control.place);
  // A label holds one line, but faces that space their lines wider than their
  // em would lose the descenders below it: it grows downwards, into the space
  // that the templates leave under every label.
  // Likewise a face whose Latin letters run wider than MS UI Gothic's would cut
  // a label's end: it grows away from its alignment, into the free space beside it.
  if (control.kind == ControlKind::kLText || control.kind == ControlKind::kRText) {
    const QFontMetrics metrics(parent->font());
    rect.setHeight(std::max(rect.height(), metrics.height()));
    const int width = metrics.horizontalAdvance(QString::fromUtf8(control.text));
    if (width > rect.width() && control.kind == ControlKind::kRText)
      rect.setLeft(rect.right() + 1 - width);
    else if (width > rect.width())
      rect.setWidth(width);
  }
  QWidget* widget = MakeWidget(control, rect, parent);
  // Edits and buttons whose face needs more height than the template gives
  // would cut their text's descenders: they grow, about their middle, so that
  // a row stays in line.
  if (control.kind == ControlKind::kEditText || control.kind == ControlKind::kPushButton ||
      control.kind == ControlKind::kDefPushButton) {
    const int needed = TextHeight(*widget);
    if (needed > rect.height()) {
      const int grown = needed - rect.height();
      rect.adjust(0, -(grown / 2), 0, grown - grown / 2);
    }
  }
  widget->setGeometry(rect);
  widget->setEnabled(!control.disabled);
  return widget;
}

}  // namespace zelvan
