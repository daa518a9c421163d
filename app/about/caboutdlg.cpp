#include "caboutdlg.h"

#include <QPushButton>

#include "createcontrol.h"
#include "dialogfont.h"
#include "dialogtemplates.h"
#include "dialogunits.h"

namespace zelvan {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QString::fromUtf8(kAboutBox.caption));
  setFont(DialogFont(kAboutBox.fontFace, kAboutBox.pointSize));
  const DialogUnits units(font());
  setFixedSize(units.X(kAboutBox.cx), units.Y(kAboutBox.cy));

  for (const DialogControl& control : kAboutBox) {
    QWidget* widget = CreateControl(control, units, this);
    if (control.number == kItemOk) {
      widget->setFocus();
      connect(qobject_cast<QPushButton*>(widget), &QPushButton::clicked, this, &QDialog::accept);
    }
  }
}

void RunAboutBox(QWidget* over) {
  CAboutDlg about(over);
  // Modal for the whole application, as the box was before it had an owner.
  about.setWindowModality(Qt::ApplicationModal);
  about.exec();
}

}  // namespace zelvan
