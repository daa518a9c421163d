#ifndef ZELVAN_ONCTLCOLOR_H
#define ZELVAN_ONCTLCOLOR_H

#include <QRgb>

namespace zelvan {

// What asks for colours, numbered as the platform's colour requests are.
enum class CtlColorKind : int {
  kMessageBox = 0,
  kEdit = 1,
  kListBox = 2,
  kButton = 3,
  kDialog = 4,
  kScrollBar = 5,
  kStatic = 6,  // labels, and edits that are read-only or disabled
};

// Control number of every label; the dialog itself has number 0.
constexpr int kLabelNumber = -1;

constexpr QRgb kLightGreen = qRgb(176, 255, 176);

struct CtlColorAnswer {
  bool standard = true;  // the platform's own colours; the fields below unused
  QRgb background = 0;
  QRgb text = 0;
};

// The main dialog's colour table. Labels and the dialog's background are light
// green with black text, buttons red on light green; edits keep the standard
// colours. Standard push buttons take no colour answer and keep their look.
CtlColorAnswer OnCtlColor(int controlNumber, CtlColorKind kind);

}  // namespace zelvan

#endif  // ZELVAN_ONCTLCOLOR_H
