#include "czelvandlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <QWindow>
#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "appicon.h"
#include "browsesource.h"
#include "coptionsdlg.h"
#include "createcontrol.h"
#include "dialogfont.h"
#include "dialogtemplates.h"
#include "dialogunits.h"
#include "holdsrecords.h"
#include "iconorigin.h"
#include "loadstring.h"
#include "localtext.h"
#include "loglines.h"
#include "onctlcolor.h"
#include "passreport.h"
#include "placement.h"
#include "resource.h"
#include "windowoptions.h"

namespace zelvan {
namespace {

// Write row n (1 to 8): its country-code edit and button, and where its code is kept.
struct WriteRow {
  int codeEdit;
  int button;
  const char* settingsKey;
  const char* defaultCode;
};
constexpr std::array<WriteRow, kWriteButtonCount> kWriteRows = {{
    {kItemCode1, kItemWrite1, "ccName1", "CN"},
    {kItemCode2, kItemWrite2, "ccName2", "KR"},
    {kItemCode3, kItemWrite3, "ccName3", "KP"},
    {kItemCode4, kItemWrite4, "ccName4", "RU"},
    {kItemCode5, kItemWrite5, "ccName5", "ID"},
    {kItemCode6, kItemWrite6, "ccName6", "IN"},
    {kItemCode7, kItemWrite7, "ccName7", "GB"},
    {kItemCode8, kItemWrite8, "ccName8", "US"},
}};

CtlColorKind ColourRequestOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kDefPushButton:
    case ControlKind::kPushButton:
      return CtlColorKind::kButton;
    case ControlKind::kEditText:
    case ControlKind::kMultiLineEditText:
      return CtlColorKind::kEdit;
    case ControlKind::kLText:
    case ControlKind::kRText:
    case ControlKind::kIcon:
      break;
  }
  return CtlColorKind::kStatic;
}

// Gives a widget the colours that the table answers for it.
void ApplyCtlColor(QWidget* widget, int number, CtlColorKind kind) {
  const CtlColorAnswer answer = OnCtlColor(number, kind);
  // Push buttons keep the standard look, as the platform's push buttons ignore
  // the button answer.
  if (answer.standard || kind == CtlColorKind::kButton) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(answer.background));
  palette.setColor(QPalette::WindowText, QColor(answer.text));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

CZelvanDlg::CZelvanDlg(SettingsStore& settings, MessageBoxes& boxes, FileChooser& chooser,
                       std::function<void(QWidget*)> aboutBox, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      boxes_(boxes),
      chooser_(chooser),
      aboutBox_(std::move(aboutBox)),
      icon_(AppIcon()) {
  CreateControls();
  OnInitDialog();
}

CZelvanDlg::~CZelvanDlg() {
  // Focus may still move while the controls are torn down; by then it must no
  // longer reach this object.
  for (const auto& [number, widget] : items_)
    widget->removeEventFilter(this);
}

void CZelvanDlg::CreateControls() {
  // The window opens where it was closed, or centred on the screen that holds
  // the pointer; on a screen too small for it, with a font as much smaller as
  // it takes for the whole frame to fit.
  savedPosition_ = ParsePosition(settings_.GetProfileString(kWindowSection, kPositionEntry));
  const QFont designed = DialogFont(kZelvanDialog.fontFace, kZelvanDialog.pointSize);
  const auto sizeAt = [&](double pointSize) {
    QFont font(designed);
    font.setPointSizeF(pointSize);
    const DialogUnits units(font);
    return QSize(units.X(kZelvanDialog.cx), units.Y(kZelvanDialog.cy));
  };
  const QScreen* screen = ScreenToOpenOn(sizeAt(kZelvanDialog.pointSize).grownBy(kAssumedFrame));
  openingAvailable_ = screen->availableGeometry();
  openingArea_ = UsableArea(screen->geometry(), openingAvailable_);
  const QRect& area = openingArea_;
  QFont font(designed);
  font.setPointSizeF(FittingPointSize(kZelvanDialog.pointSize, area.size(), [&](double pointSize) {
    return sizeAt(pointSize).grownBy(kAssumedFrame);
  }));
  setFont(font);
  const DialogUnits units(font);
  setWindowTitle(QString::fromUtf8(kZelvanDialog.caption));
  layoutSize_ = QSize(units.X(kZelvanDialog.cx), units.Y(kZelvanDialog.cy));
  resize(layoutSize_);
  move(FramePlace(kAssumedFrame));

  for (const DialogControl& control : kZelvanDialog) {
    QWidget* widget = CreateControl(control, units, this);
    ApplyCtlColor(widget, control.number, ColourRequestOf(control.kind));
    if (control.number != kItemStatic) items_[control.number] = widget;
    layout_.emplace_back(widget, widget->geometry());
  }
  // The status of the settings' saving, beside OK and E X I T; empty until a
  // save fails, so that a window whose saves go well looks as designed.
  saveStatus_ = new QLabel(this);
  saveStatus_->setObjectName(QStringLiteral("saveStatus"));
  saveStatus_->setTextFormat(Qt::PlainText);
  saveStatus_->setGeometry(units.Map({7, 387, 355, 10}).adjusted(0, 0, 0, 2));
  ApplyCtlColor(saveStatus_, kItemStatic, CtlColorKind::kStatic);
  layout_.emplace_back(saveStatus_, saveStatus_->geometry());

  const auto clicked = [this](int button, auto command) {
    connect(qobject_cast<QPushButton*>(GetDlgItem(button)), &QPushButton::clicked, this, command);
  };
  clicked(kItemCancel, [this] { reject(); });
  for (const SlotInfo& info : kSlotInfo)
    clicked(info.browseButton, [this, slot = info.slot] { Browse(slot); });
  for (int n = 1; n <= kWriteButtonCount; ++n) {
    const WriteRow& row = kWriteRows[Index(n)];
    clicked(row.button, [this, n] { WriteCommand(n); });
    GetDlgItem(row.codeEdit)->installEventFilter(this);
  }
  GetDlgItem(kItemLog)->installEventFilter(this);

  // The context menu's keys, as elsewhere on the desktop.
  auto* menuKeys = new QShortcut(this);
  menuKeys->setKeys({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
  connect(menuKeys, &QShortcut::activated, this, &CZelvanDlg::OpenContextMenuFromKeyboard);
  auto* optionsKey = new QShortcut(kOptionsKey, this);
  connect(optionsKey, &QShortcut::activated, this, &CZelvanDlg::OpenOptions);

  // The keyboard visits the controls in ascending number.
  QWidget* previous = nullptr;
  for (const auto& [number, widget] : items_) {
    if (previous != nullptr) setTabOrder(previous, widget);
    previous = widget;
  }
}

void CZelvanDlg::OnInitDialog() {
  aboutText_ = LoadString(IDS_ABOUTBOX);
  setWindowIcon(icon_);
  // A desktop user never sees standard error: settings trouble is told here too.
  const std::string notice = settings_.StartupNotice();
  if (!notice.empty()) SetDlgItemText(kItemLog, notice);
  LoadSettings();
  std::vector<std::string> unreadable;
  options_ = LoadWindowOptions(settings_, unreadable);
  for (const std::string& line : unreadable)
    Notice(line);
  if (const std::string inForce = OptionsInForce(options_); !inForce.empty()) Notice(inForce);
  denyList_ = std::make_unique<DenyList>(slots_, options_);
  // The first enabled tab stop: OK is disabled, so Enter right after opening
  // presses E X I T.
  GetDlgItem(kItemCancel)->setFocus();
}

void CZelvanDlg::LoadSettings() {
  for (const SlotInfo& info : kSlotInfo) {
    std::string& path = slots_[info.slot].path;
    path = settings_.GetProfileString(kSettingsSection, info.settingsKey);
    SetDlgItemText(info.pathEdit, path);
  }
  for (int n = 1; n <= kWriteButtonCount; ++n) {
    const WriteRow& row = kWriteRows[Index(n)];
    std::string& code = countryCode_[Index(n)];
    code = settings_.GetProfileString(kSettingsSection, row.settingsKey);
    if (code.empty()) {
      code = row.defaultCode;
      Save(kSettingsSection, row.settingsKey, code);
    }
    SetDlgItemText(row.codeEdit, code);
  }
}

void CZelvanDlg::WriteCommand(int n) {
  // The options are told before the reports, so that they read as what the
  // reports were written with; once, when the opening or the Options dialog
  // has just told them.
  if (const std::string inForce = OptionsInForce(options_);
      !inForce.empty() && !LastLineIs(GetDlgItemText(kItemLog), inForce))
    Notice(inForce);
  // Read at every Write, so that an edited file counts at once; one that
  // fails stops the Write before anything is loaded or written. The set goes
  // to this Write's engine alone, so that none outlives its file's place in
  // the Options.
  if (!options_.exceptFile.empty()) {
    PassOptions options = options_;
    AddressFileError error;
    if (!ReadExceptFile(options, &error)) {
      MessageBox(ExceptFileFailedText(error), kDenyCaption, BoxOwner::kDialog);
      return;
    }
    denyList_ = std::make_unique<DenyList>(slots_, std::move(options));
  }
  PreloadSlots();
  writing_ = true;
  shownFailures_.clear();
  repeatedFailures_ = 0;
  ShowResult(denyList_->WriteCommand(countryCode_.at(Index(n))), *this);
  writing_ = false;
  if (repeatedFailures_ > 0)
    Notice("同じ失敗のメッセージ " + std::to_string(repeatedFailures_) +
           " 件は、表示を省きました。");
}

void CZelvanDlg::PreloadSlots() {
  std::array<bool, kSlotCount> wanted{};
  bool any = false;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const SourceSlot& source = slots_[slot];
    wanted[Index(slot)] = !source.path.empty() && source.nBuff < 1;
    any = any || wanted[Index(slot)];
  }
  if (!any) return;
  // The workers load the files while this thread keeps the window painted;
  // what the user does meanwhile waits until the Write has run, as it would
  // behind a box.
  std::array<SlotPreloader::Outcome, kSlotCount> outcomes{};
  QEventLoop loading;
  try {
    std::thread loader([&] {
      outcomes = preloader_.Preload(slots_, wanted);
      QMetaObject::invokeMethod(&loading, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loading.exec(QEventLoop::ExcludeUserInputEvents);
    loader.join();
  } catch (const std::system_error&) {
    // A system that refuses a thread gets the files loaded on this one.
    outcomes = preloader_.Preload(slots_, wanted);
  }
  for (int slot = 1; slot <= kSlotCount; ++slot)
    if (outcomes[Index(slot)] == SlotPreloader::Outcome::kLoaded && !HoldsRecords(slots_[slot]))
      Notice(NoRecordsNotice(slots_[slot].path));
}

void CZelvanDlg::Browse(int slot) {
  const SourceSlot& source = slots_[slot];
  const char* before = source.buffer.get();
  const std::int32_t lines = source.nBuff;
  BrowseSource(slots_, slot, *this);
  const bool loaded = source.buffer.get() != before || source.nBuff != lines;
  if (loaded && source.nBuff > 0 && !HoldsRecords(source)) Notice(NoRecordsNotice(source.path));
}

void CZelvanDlg::OpenOptions() {
  COptionsDlg dialog(options_, chooser_, this);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return;
  options_ = dialog.options();
  StoreWindowOptions(settings_, options_);
  NoteSave();
  // The engine takes its options once; the loaded slots stay.
  denyList_ = std::make_unique<DenyList>(slots_, options_);
  Notice(OptionsChosen(options_));
}

void CZelvanDlg::StoreCountryCode(int n) {
  const WriteRow& row = kWriteRows.at(Index(n));
  std::string& code = countryCode_[Index(n)];
  code = GetDlgItemText(row.codeEdit);
  Save(kSettingsSection, row.settingsKey, code);
}

QWidget* CZelvanDlg::GetDlgItem(int item) const {
  const auto found = items_.find(item);
  return found == items_.end() ? nullptr : found->second;
}

void CZelvanDlg::SetDlgItemText(int item, const std::string& text) {
  QWidget* widget = GetDlgItem(item);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(ToQt(text));
  } else if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
    pane->setPlainText(ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A reader of the log wants the newest report, at the end.
    pane->moveCursor(QTextCursor::End);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
  }
}

std::string CZelvanDlg::GetDlgItemText(int item) {
  QWidget* widget = GetDlgItem(item);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToLocal8Bit(edit->text());
  if (auto* pane = qobject_cast<QPlainTextEdit*>(widget))
    return ToLocal8Bit(pane->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
  return {};
}

void CZelvanDlg::MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) {
  if (RepeatsAFailure(caption, text, {})) return;
  boxes_.Show(owner == BoxOwner::kDialog ? this : nullptr,
              ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), ToQt(caption),
              QMessageBox::NoIcon);
}

void CZelvanDlg::FailureBox(const std::string& text, const std::string& caption, BoxOwner owner,
                            const std::string& detail) {
  if (RepeatsAFailure(caption, text, detail)) return;
  const std::string shown = detail.empty() ? text : text + "\r\n\r\n" + detail;
  boxes_.Show(owner == BoxOwner::kDialog ? this : nullptr,
              ToQt(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), ToQt(caption),
              QMessageBox::NoIcon);
}

bool CZelvanDlg::RepeatsAFailure(const std::string& caption, const std::string& text,
                                 const std::string& detail) {
  if (!writing_) return false;
  // A folder that refuses the deny file refuses it in each of the five passes.
  if (shownFailures_.insert(caption + '\0' + text + '\0' + detail).second) return false;
  ++repeatedFailures_;
  return true;
}

void CZelvanDlg::Notice(const std::string& text) {
  SetDlgItemText(kItemLog, WithLineAdded(GetDlgItemText(kItemLog), text));
}

std::optional<std::string> CZelvanDlg::GetOpenFileName(const OpenFileRequest& request) {
  return chooser_.GetOpenFileName(request);
}

void CZelvanDlg::WriteProfileString(const char* section, const char* entry,
                                    const std::string& text) {
  Save(section, entry, text);
}

void CZelvanDlg::Save(const char* section, const char* entry, const std::string& text) {
  settings_.WriteProfileString(section, entry, text);
  NoteSave();
}

void CZelvanDlg::NoteSave() {
  const std::string& failure = settings_.LastSaveFailure();
  if (failure.empty()) {
    // Once a save has failed, the status stays in view, now that it went well.
    if (saveFailing_) ShowSaveStatus(QStringLiteral("設定を保存しました。"), false);
    saveFailing_ = false;
    return;
  }
  ShowSaveStatus(QStringLiteral("設定を保存できません: ") + ToQt(failure), true);
  // One notice a run of failures: every code edit saves when it loses the focus.
  if (!saveFailing_)
    Notice("設定を保存できません（" + failure +
           "）。変更はこの実行の間だけ使われ、次の起動では前の設定に戻ります。");
  saveFailing_ = true;
}

void CZelvanDlg::ShowSaveStatus(const QString& text, bool failed) {
  QPalette palette = saveStatus_->palette();
  palette.setColor(QPalette::WindowText, failed ? QColor(176, 0, 0) : QColor(0, 0, 0));
  saveStatus_->setPalette(palette);
  saveStatus_->setToolTip(text);
  saveStatus_->setText(
      saveStatus_->fontMetrics().elidedText(text, Qt::ElideMiddle, saveStatus_->width()));
}

std::vector<SystemMenuItem> SystemMenuItems(const std::string& aboutText) {
  std::vector<SystemMenuItem> items = {
      {kScRestore, "元のサイズに戻す(&R)"},
      {kScMinimize, "最小化(&N)"},
      {kScMaximize, "最大化(&X)"},
      {kScClose, "閉じる(&C)"},
  };
  if (!aboutText.empty()) {
    items.push_back({0, {}});
    items.push_back({kIdmAboutBox, aboutText});
  }
  return items;
}

std::unique_ptr<QMenu> CZelvanDlg::CreateSystemMenu() {
  auto menu = std::make_unique<QMenu>(this);
  // A popup takes the desktop's font, not the window's.
  menu->setFont(font());
  for (const SystemMenuItem& item : SystemMenuItems(aboutText_)) {
    if (item.command == 0) {
      menu->addSeparator();
      continue;
    }
    if (item.command == kIdmAboutBox) AddOptionsAction(*menu);
    QAction* action = menu->addAction(ToQt(item.text), this,
                                      [this, command = item.command] { OnSysCommand(command, 0); });
    if (item.command == kScRestore) action->setEnabled(isMaximized() || isMinimized());
    if (item.command == kScMaximize) action->setEnabled(!isMaximized());
  }
  if (aboutText_.empty()) {
    menu->addSeparator();
    AddOptionsAction(*menu);
  }
  return menu;
}

void CZelvanDlg::AddOptionsAction(QMenu& menu) {
  QAction* options =
      menu.addAction(QStringLiteral("オプション(&O)..."), this, &CZelvanDlg::OpenOptions);
  options->setShortcut(kOptionsKey);
}

void CZelvanDlg::OnSysCommand(unsigned command, std::intptr_t /*param*/) {
  switch (command & 0xFFF0) {
    case kIdmAboutBox:
      if (aboutBox_) aboutBox_(this);
      return;
    case kScMinimize:
      showMinimized();
      return;
    case kScMaximize:
      showMaximized();
      return;
    case kScRestore:
      showNormal();
      return;
    case kScClose:
      close();
      return;
    default:
      return;  // moving and sizing are the window manager's own
  }
}

void CZelvanDlg::contextMenuEvent(QContextMenuEvent* event) {
  // The edits bring menus of their own, and a button clicked offers none; from
  // the keyboard, a button that has the focus passes the request on to here.
  if (event->reason() == QContextMenuEvent::Mouse) {
    QWidget* under = childAt(event->pos());
    if (under != nullptr && qobject_cast<QLabel*>(under) == nullptr) {
      event->ignore();
      return;
    }
  }
  CreateSystemMenu()->exec(event->globalPos());
}

void CZelvanDlg::OpenContextMenuFromKeyboard() {
  // The control that has the focus is asked first, as a right click would ask
  // the control under the mouse: an edit opens its own menu, and whatever
  // ignores the request hands it on to its parent, in the end to this window.
  QWidget* target = focusWidget();
  if (target == nullptr || !isAncestorOf(target)) target = this;
  const QPoint at = target->rect().center();
  QContextMenuEvent request(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &request);
}

const QScreen* CZelvanDlg::ScreenToOpenOn(const QSize& frame) const {
  QList<QRect> areas;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* screen : screens)
    areas << UsableArea(screen->geometry(), screen->availableGeometry());
  if (savedPosition_) {
    // Clamped into the screen that holds the most of it, among those present.
    if (const std::optional<int> most = AreaHoldingMost(QRect(*savedPosition_, frame), areas))
      return screens[*most];
  }
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

void CZelvanDlg::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The window manager tells its frame once the window is shown: the place
  // taken with the assumed frame is taken again with the real one, once.
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (placedWithFrame_ || frame.isNull()) return;
  placedWithFrame_ = true;
  const QPoint place = FramePlace(frame);
  if (place != pos()) move(place);
}

QPoint CZelvanDlg::FramePlace(const QMargins& frame) const {
  // A kept place is the real frame's, as it was at the end.
  if (savedPosition_) return Clamped(QRect(*savedPosition_, size().grownBy(frame)), openingArea_);
  return FirstPlace(size(), frame, openingAvailable_, openingArea_);
}

void CZelvanDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A larger window, maximised too, keeps the layout in its middle.
  const QPoint offset = CentredOffset(layoutSize_, size());
  for (const auto& [widget, place] : layout_)
    widget->move(place.topLeft() + offset);
}

void CZelvanDlg::done(int result) {
  // Where the window was closed is where it opens next time; a window
  // maximised or minimised keeps the place it had before.
  if (isVisible() && windowState() == Qt::WindowNoState)
    Save(kWindowSection, kPositionEntry, PositionText(pos()));
  QDialog::done(result);
}

void CZelvanDlg::paintEvent(QPaintEvent* event) {
  OnPaint(event);
}

void CZelvanDlg::OnPaint(QPaintEvent* event) {
  QPainter painter(this);
  const CtlColorAnswer background = OnCtlColor(0, CtlColorKind::kDialog);
  if (!background.standard) painter.fillRect(event->rect(), QColor(background.background));
  if (!isMinimized()) return;
  // Most window systems show no client area while minimised; where one does,
  // the icon stands in the middle of it.
  const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
  const QSize iconSize(side, side);
  icon_.paint(&painter, QRect(IconOrigin(size(), iconSize), iconSize));
}

bool CZelvanDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (int n = 1; n <= kWriteButtonCount; ++n)
      if (watched == GetDlgItem(kWriteRows[Index(n)].codeEdit)) StoreCountryCode(n);
  } else if (event->type() == QEvent::KeyPress && watched == GetDlgItem(kItemLog)) {
    // As in every edit of the dialog, Enter would press the disabled default
    // button: the log pane takes no line break from it.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace zelvan
