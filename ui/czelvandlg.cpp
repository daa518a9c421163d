#include "czelvandlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <utility>

#include "appicon.h"
#include "browsesource.h"
#include "createcontrol.h"
#include "dialogfont.h"
#include "dialogtemplates.h"
#include "dialogunits.h"
#include "iconorigin.h"
#include "loadstring.h"
#include "localtext.h"
#include "onctlcolor.h"
#include "resource.h"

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
      icon_(AppIcon()),
      denyList_(slots_, *this) {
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
  setFont(DialogFont(kZelvanDialog.fontFace, kZelvanDialog.pointSize));
  const DialogUnits units(font());
  setWindowTitle(QString::fromUtf8(kZelvanDialog.caption));
  resize(units.X(kZelvanDialog.cx), units.Y(kZelvanDialog.cy));

  for (const DialogControl& control : kZelvanDialog) {
    QWidget* widget = CreateControl(control, units, this);
    ApplyCtlColor(widget, control.number, ColourRequestOf(control.kind));
    if (control.number != kItemStatic) items_[control.number] = widget;
  }

  const auto clicked = [this](int button, auto command) {
    connect(qobject_cast<QPushButton*>(GetDlgItem(button)), &QPushButton::clicked, this, command);
  };
  clicked(kItemCancel, [this] { reject(); });
  for (const SlotInfo& info : kSlotInfo)
    clicked(info.browseButton, [this, slot = info.slot] { BrowseSource(slots_, slot, *this); });
  for (int n = 1; n <= kWriteButtonCount; ++n) {
    const WriteRow& row = kWriteRows[Index(n)];
    clicked(row.button, [this, n] { denyList_.WriteCommand(countryCode_[Index(n)]); });
    GetDlgItem(row.codeEdit)->installEventFilter(this);
  }
  GetDlgItem(kItemLog)->installEventFilter(this);

  // The context menu's keys, as elsewhere on the desktop.
  auto* menuKeys = new QShortcut(this);
  menuKeys->setKeys({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
  connect(menuKeys, &QShortcut::activated, this, &CZelvanDlg::OpenContextMenuFromKeyboard);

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
  LoadSettings();
  // A desktop user never sees standard error: settings trouble is told here too.
  const std::string notice = settings_.StartupNotice();
  if (!notice.empty()) SetDlgItemText(kItemLog, notice);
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
      settings_.WriteProfileString(kSettingsSection, row.settingsKey, code);
    }
    SetDlgItemText(row.codeEdit, code);
  }
}

void CZelvanDlg::StoreCountryCode(int n) {
  const WriteRow& row = kWriteRows.at(Index(n));
  std::string& code = countryCode_[Index(n)];
  code = GetDlgItemText(row.codeEdit);
  settings_.WriteProfileString(kSettingsSection, row.settingsKey, code);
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
  boxes_.Show(owner == BoxOwner::kDialog ? this : nullptr,
              ToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), ToQt(caption),
              QMessageBox::NoIcon);
}

void CZelvanDlg::Notice(const std::string& text) {
  SetDlgItemText(kItemLog, GetDlgItemText(kItemLog) + text + "\r\n");
}

std::optional<std::string> CZelvanDlg::GetOpenFileName(const OpenFileRequest& request) {
  return chooser_.GetOpenFileName(request);
}

void CZelvanDlg::WriteProfileString(const char* section, const char* entry,
                                    const std::string& text) {
  settings_.WriteProfileString(section, entry, text);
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
  for (const SystemMenuItem& item : SystemMenuItems(aboutText_)) {
    if (item.command == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(ToQt(item.text), this,
                                      [this, command = item.command] { OnSysCommand(command, 0); });
    if (item.command == kScRestore) action->setEnabled(isMaximized() || isMinimized());
    if (item.command == kScMaximize) action->setEnabled(!isMaximized());
  }
  return menu;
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
