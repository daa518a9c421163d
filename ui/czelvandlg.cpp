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
#include <QStyle>
#include <QTextCursor>
#include <utility>

#include "appicon.h"
#include "browsesource.h"
#include "dialogfont.h"
#include "dialogunits.h"
#include "iconorigin.h"
#include "loadstring.h"
#include "localtext.h"
#include "onctlcolor.h"

namespace zelvan {
namespace {

constexpr Place kDialogSize{0, 0, 476, 406};

enum ControlNumber : int { kIdOk = 1, kIdCancel = 2 };

// Where each source slot's row stands; its numbers and texts are the slot's own.
struct SourceRow {
  Place label, pathEdit, browseButton;
};
constexpr std::array<SourceRow, kSlotCount> kSourceRows = {{
    {{7, 17, 188, 9}, {7, 30, 421, 17}, {435, 30, 26, 17}},
    {{7, 51, 164, 9}, {7, 63, 421, 17}, {435, 63, 26, 17}},
    {{7, 87, 184, 9}, {7, 99, 421, 17}, {435, 99, 26, 17}},
    {{7, 123, 188, 9}, {7, 135, 421, 17}, {435, 135, 26, 17}},
    {{7, 157, 185, 9}, {7, 169, 421, 17}, {435, 169, 26, 17}},
}};

// Write row n (1 to 8): label "CC : ", the country-code edit and the button.
struct WriteRow {
  int labelX, labelY;
  int codeEdit;
  int editX, editY;
  int button;
  int buttonX, buttonY;
  const char* settingsKey;
  const char* defaultCode;
};
constexpr std::array<WriteRow, kWriteButtonCount> kWriteRows = {{
    {15, 338, 1004, 38, 338, 1000, 70, 338, "ccName1", "CN"},
    {132, 338, 1006, 155, 338, 1005, 187, 338, "ccName2", "KR"},
    {246, 338, 1008, 269, 338, 1007, 301, 338, "ccName3", "KP"},
    {354, 338, 1010, 377, 338, 1009, 409, 338, "ccName4", "RU"},
    {15, 358, 1021, 38, 358, 1020, 70, 358, "ccName5", "ID"},
    {133, 357, 1023, 156, 357, 1022, 188, 357, "ccName6", "IN"},
    {246, 358, 1025, 269, 358, 1024, 301, 358, "ccName7", "GB"},
    {353, 358, 1027, 376, 358, 1026, 408, 358, "ccName8", "US"},
}};
constexpr int kWriteLabelCx = 20, kWriteLabelCy = 10;
constexpr int kCodeEditCx = 25, kCodeEditCy = 13;
constexpr int kWriteButtonCx = 46, kWriteButtonCy = 13;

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
                       std::function<void()> aboutBox, QWidget* parent)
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
  setFont(DialogFont());
  const DialogUnits units(font());

  setWindowTitle(QString());
  resize(units.Map(kDialogSize).size());

  const auto label = [&](const QString& text, const Place& place, Qt::Alignment align) {
    auto* widget = new QLabel(text, this);
    widget->setAlignment(align | Qt::AlignTop);
    widget->setGeometry(units.Map(place));
    ApplyCtlColor(widget, kLabelNumber, CtlColorKind::kStatic);
  };
  const auto control = [&](int number, QWidget* widget, const Place& place, CtlColorKind kind) {
    widget->setGeometry(units.Map(place));
    ApplyCtlColor(widget, number, kind);
    items_[number] = widget;
  };
  const auto button = [&](int number, const QString& text, const Place& place) {
    auto* widget = new QPushButton(text, this);
    // A click takes the focus, so a code edit has stored its text before the
    // click's command runs.
    widget->setFocusPolicy(Qt::StrongFocus);
    control(number, widget, place, CtlColorKind::kButton);
    return widget;
  };
  const auto edit = [&](int number, const Place& place) {
    auto* widget = new QLineEdit(this);
    control(number, widget, place, CtlColorKind::kEdit);
    return widget;
  };

  QPushButton* ok = button(kIdOk, QStringLiteral("OK"), {368, 385, 50, 14});
  ok->setDefault(true);
  ok->setEnabled(false);
  connect(button(kIdCancel, QStringLiteral("E X I T"), {419, 385, 50, 14}), &QPushButton::clicked,
          this, &QDialog::reject);

  label(QStringLiteral("Output file path name  :"), {7, 193, 78, 9}, Qt::AlignLeft);
  edit(kItemOutPath, {7, 205, 421, 17});

  auto* log = new QPlainTextEdit(this);
  log->setLineWrapMode(QPlainTextEdit::NoWrap);
  log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  log->setTabChangesFocus(true);
  log->installEventFilter(this);
  control(kItemLog, log, {7, 230, 462, 101}, CtlColorKind::kEdit);

  for (const SlotInfo& info : kSlotInfo) {
    const SourceRow& row = kSourceRows[Index(info.slot)];
    label(ToQt(info.label), row.label, Qt::AlignLeft);
    edit(info.pathEdit, row.pathEdit);
    connect(button(info.browseButton, QStringLiteral(" < < "), row.browseButton),
            &QPushButton::clicked, this,
            [this, slot = info.slot] { BrowseSource(slots_, slot, *this); });
  }

  for (int n = 1; n <= kWriteButtonCount; ++n) {
    const WriteRow& row = kWriteRows[Index(n)];
    label(QStringLiteral("CC : "), {row.labelX, row.labelY, kWriteLabelCx, kWriteLabelCy},
          Qt::AlignRight);
    edit(row.codeEdit, {row.editX, row.editY, kCodeEditCx, kCodeEditCy})->installEventFilter(this);
    connect(button(row.button, QStringLiteral("Write %1").arg(n),
                   {row.buttonX, row.buttonY, kWriteButtonCx, kWriteButtonCy}),
            &QPushButton::clicked, this,
            [this, n] { denyList_.WriteCommand(countryCode_[Index(n)]); });
  }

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
  // The first enabled tab stop: OK is disabled, so Enter right after opening
  // presses E X I T.
  GetDlgItem(kIdCancel)->setFocus();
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
      if (aboutBox_) aboutBox_();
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
  // The edits bring menus of their own, and a button offers none.
  QWidget* under = childAt(event->pos());
  if (under != nullptr && qobject_cast<QLabel*>(under) == nullptr) {
    event->ignore();
    return;
  }
  CreateSystemMenu()->exec(event->globalPos());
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
