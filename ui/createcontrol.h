#ifndef ZELVAN_CREATECONTROL_H
#define ZELVAN_CREATECONTROL_H

#include "dialogtemplates.h"
#include "dialogunits.h"

class QWidget;

namespace zelvan {

// The widget of one template control, a child of `parent` at the control's
// place: a label, a push button, an edit, the log pane or the application
// icon, enabled unless the template disables it. Colours and commands are the
// dialog's own business.
QWidget* CreateControl(const DialogControl& control, const DialogUnits& units, QWidget* parent);

// The least height at which an edit or a push button shows its text whole,
// descenders and all, inside its frame.
int TextHeight(const QWidget& control);

}  // namespace zelvan

#endif  // ZELVAN_CREATECONTROL_H
