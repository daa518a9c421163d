#ifndef ZELVAN_CZELVANDLG_H
#define ZELVAN_CZELVANDLG_H

#include <QDialog>
#include <QIcon>
#include <QKeySequence>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "denylist.h"
#include "filechooser.h"
#include "messageboxes.h"
#include "preloadslots.h"
#include "settingsstore.h"
#include "sourceslot.h"
#include "toolkit.h"

class QContextMenuEvent;
class QLabel;
class QMenu;
class QPaintEvent;
class QMoveEvent;
class QResizeEvent;
class QScreen;

namespace zelvan {

constexpr int kWriteButtonCount = 8;

// Where the window's position is kept: its frame's top-left corner, "X Y".
inline constexpr const char* kWindowSection = "Window";
inline constexpr const char* kPositionEntry = "position";

// The key that opens the Options dialog from anywhere in the window.
inline const QKeySequence kOptionsKey{Qt::CTRL | Qt::Key_O};

// System commands, numbered as the window system numbers them; their low four
// bits are the system's own and are masked off.
enum SystemCommand : unsigned {
  kIdmAboutBox = 0x0010,
  kScMinimize = 0xF020,
  kScMaximize = 0xF030,
  kScClose = 0xF060,
  kScRestore = 0xF120,
};

// One entry of the window's system menu; command 0 is a separator.
struct SystemMenuItem {
  unsigned command;
  std::string text;
};

// The system menu's entries: the window commands, then, unless the About
// item's text is empty, a separator and the About item.
std::vector<SystemMenuItem> SystemMenuItems(const std::string& aboutText);

// The main window, built from template 102 (res/dialogtemplates.h): five source rows, the output
// path, the log pane and eight Write rows, each control at its fixed place and known by its number.
// It hosts the engine: the Write buttons run the Write command, the " < < " buttons browse for
// their slot's file, and the engine reaches the edits, the boxes, the chooser and the settings
// through the Toolkit operations.
class CZelvanDlg : public QDialog, public Toolkit {
  Q_OBJECT

 public:
  // Builds the window from template 102 and fills it from the settings
  // (OnInitDialog). aboutBox runs the About box modally over the window it is
  // given; the window cannot depend on it, as the box belongs to the application.
  CZelvanDlg(SettingsStore& settings, MessageBoxes& boxes,
             FileChooser& chooser = FileChooser::Standard(),
             std::function<void(QWidget*)> aboutBox = {}, QWidget* parent = nullptr);
  ~CZelvanDlg() override;

  void SetDlgItemText(int item, const std::string& text) override;
  std::string GetDlgItemText(int item) override;
  void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) override;
  // The box's text, an empty line, then what failed: the file and the reason.
  void FailureBox(const std::string& text, const std::string& caption, BoxOwner owner,
                  const std::string& detail) override;
  // A line at the end of the log pane.
  void Notice(const std::string& text) override;
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override;
  void WriteProfileString(const char* section, const char* entry, const std::string& text) override;

  // Commands whose masked number is kIdmAboutBox open the About box; the others
  // take the window's standard course. The parameter is not used.
  void OnSysCommand(unsigned command, std::intptr_t param);

  // The window manager's system menu takes no items here, so the window offers
  // its own on a right click of its background or a label, and on the Menu key
  // or Shift+F10 where no edit takes them: SystemMenuItems, each sending its
  // command to OnSysCommand.
  std::unique_ptr<QMenu> CreateSystemMenu();

  // The control with that number; null for a label (-1) or an unknown number.
  QWidget* GetDlgItem(int item) const;

  // The Options dialog, modally; its choice, once confirmed, is stored and
  // used by every later Write.
  void OpenOptions();
  const PassOptions& options() const { return options_; }

  // What Write button n (1 to 8) runs: the Write command for its code, with
  // the options in force. Their file of addresses that no list covers is
  // read first; when it fails, a box says why and nothing is written.
  void WriteCommand(int n);

  // The code that Write button n (1 to 8) uses.
  const std::string& countryCode(int n) const { return countryCode_.at(Index(n)); }

  // Country-code edit n lost the focus: its text becomes the stored code.
  void StoreCountryCode(int n);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // Every way the window ends comes here: its position is kept first.
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  static std::size_t Index(int n) { return static_cast<std::size_t>(n - 1); }

  void CreateControls();
  // The screen that the window opens on.
  const QScreen* ScreenToOpenOn(const QSize& frame) const;
  // Where the frame goes, for a window manager's frame of these margins.
  QPoint FramePlace(const QMargins& frame) const;
  void OnInitDialog();
  void LoadSettings();
  void OnPaint(QPaintEvent* event);
  void OpenContextMenuFromKeyboard();
  void AddOptionsAction(QMenu& menu);
  // Loads the slots that the Write will read on the engine's workers.
  void PreloadSlots();
  // The " < < " of a slot, and a word in the log when its file holds no record.
  void Browse(int slot);
  // True, and counted, for a box that the current Write has shown already.
  bool RepeatsAFailure(const std::string& caption, const std::string& text,
                       const std::string& detail);
  // Writes a setting and tells of the outcome (NoteSave).
  void Save(const char* section, const char* entry, const std::string& text);
  // A failed save gives one notice in the log pane, until a save goes well
  // again; the status line under the log keeps the last outcome in view.
  void NoteSave();
  void ShowSaveStatus(const QString& text, bool failed);

  SettingsStore& settings_;
  MessageBoxes& boxes_;
  FileChooser& chooser_;
  std::function<void(QWidget*)> aboutBox_;
  std::string aboutText_;  // string 101, the About item of the system menu
  QIcon icon_;
  SourceSlots slots_;  // holds the five paths
  std::array<std::string, kWriteButtonCount> countryCode_;
  PassOptions options_;
  std::unique_ptr<DenyList> denyList_;
  std::map<int, QWidget*> items_;
  // Every control at its place in the layout, which stands in the middle of
  // a larger window.
  std::vector<std::pair<QWidget*, QRect>> layout_;
  QSize layoutSize_;
  std::optional<QPoint> savedPosition_;
  // The screen's available area, to centre in, and the usable part of it,
  // to keep the frame in.
  QRect openingAvailable_;
  QRect openingArea_;
  bool placedWithFrame_ = false;
  QLabel* saveStatus_ = nullptr;
  SlotPreloader preloader_;
  // The boxes of the Write under way, so that each failure shows once.
  bool writing_ = false;
  std::set<std::string> shownFailures_;
  int repeatedFailures_ = 0;
  bool saveFailing_ = false;
};

}  // namespace zelvan

#endif  // ZELVAN_CZELVANDLG_H
