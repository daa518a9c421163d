#ifndef ZELVAN_COPTIONSDLG_H
#define ZELVAN_COPTIONSDLG_H

#include <QDialog>
#include <array>
#include <string>

#include "filechooser.h"
#include "passoptions.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zelvan {

// The Options dialog: the form of the lines, the families, merging,
// replacing, the out folder and the file of addresses that no list covers,
// each what the zelvan-deny option of the same name does. OK takes the
// choice only when the out folder is empty or an existing folder given in
// full, and the file is empty or one given in full that reads as addresses;
// otherwise the dialog says why and stays open.
// It takes the font of its parent, the main window.
class COptionsDlg : public QDialog {
  Q_OBJECT

 public:
  COptionsDlg(const PassOptions& options, FileChooser& chooser, QWidget* parent = nullptr);

  // The options shown; those the dialog does not choose are as given.
  PassOptions options() const;

  void accept() override;

 private:
  void BrowseFolder();
  void BrowseExceptFile();
  // Why the typed choice cannot be taken, with the edit to mend; empty
  // when it can.
  QString Problem(QLineEdit*& edit) const;

  PassOptions given_;
  FileChooser& chooser_;
  QComboBox* form_;
  QButtonGroup* family_;
  QCheckBox* merge_;
  QCheckBox* replace_;
  QLineEdit* outDir_;
  QLineEdit* except_;
  QLabel* problem_;
};

}  // namespace zelvan

#endif  // ZELVAN_COPTIONSDLG_H
