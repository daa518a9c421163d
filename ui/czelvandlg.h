#ifndef ZELVAN_CZELVANDLG_H
#define ZELVAN_CZELVANDLG_H

#include <QDialog>
#include <QIcon>
#include <array>
#include <map>
#include <string>

#include "denylist.h"
#include "messageboxes.h"
#include "settingsstore.h"
#include "sourceslot.h"
#include "toolkit.h"

class QPaintEvent;

namespace zelvan {

constexpr int kWriteButtonCount = 8;

// The main window, built from template 102: five source rows, the output path,
// the log pane and eight Write rows, each control at its fixed place and known
// by its number. It hosts the engine: the Write buttons run the Write command,
// and the engine reaches the edits by number through the Toolkit operations.
class CZelvanDlg : public QDialog, public Toolkit {
  Q_OBJECT

 public:
  // Builds the window and fills it from the settings (OnInitDialog).
  CZelvanDlg(SettingsStore& settings, MessageBoxes& boxes, QWidget* parent = nullptr);
  ~CZelvanDlg() override;

  void SetDlgItemText(int item, const std::string& text) override;
  std::string GetDlgItemText(int item) override;
  void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) override;

  // The control with that number; null for a label (-1) or an unknown number.
  QWidget* GetDlgItem(int item) const;

  // The code that Write button n (1 to 8) uses.
  const std::string& countryCode(int n) const { return countryCode_.at(Index(n)); }

  // Country-code edit n lost the focus: its text becomes the stored code.
  void StoreCountryCode(int n);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static std::size_t Index(int n) { return static_cast<std::size_t>(n - 1); }

  void CreateControls();
  void OnInitDialog();
  void LoadSettings();
  void OnPaint(QPaintEvent* event);

  SettingsStore& settings_;
  MessageBoxes& boxes_;
  QIcon icon_;
  SourceSlots slots_;  // holds the five paths
  std::array<std::string, kWriteButtonCount> countryCode_;
  DenyList denyList_;
  std::map<int, QWidget*> items_;
};

}  // namespace zelvan

#endif  // ZELVAN_CZELVANDLG_H
