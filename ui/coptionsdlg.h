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
// replacing and the out folder, each what the zelvan-deny option of the same
// name does. OK takes the choice only when the out folder is empty or an
// existing folder given in full; otherwise the dialog says why and stays open.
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

  PassOptions given_;
  FileChooser& chooser_;
  QComboBox* form_;
  QButtonGroup* family_;
  QCheckBox* merge_;
  QCheckBox* replace_;
  QLineEdit* outDir_;
  QLabel* problem_;
};

}  // namespace zelvan

#endif  // ZELVAN_COPTIONSDLG_H
