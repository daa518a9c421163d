#ifndef ZELVAN_CABOUTDLG_H
#define ZELVAN_CABOUTDLG_H

#include <QDialog>

class QWidget;

namespace zelvan {

// The About box, built from template 100 (res/dialogtemplates.h): the icon, the
// name and version, the product line and a default OK button, at a fixed size. OK, Enter, Esc and
// the close box end it; it stores and changes nothing.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// What the main window's About command runs: a fresh box, modal for the whole
// application and centred over `over`, until the user closes it.
void RunAboutBox(QWidget* over);

}  // namespace zelvan

#endif  // ZELVAN_CABOUTDLG_H
