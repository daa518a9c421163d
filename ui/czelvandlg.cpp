#include "czelvandlg.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>

#include "appicon.h"
#include "iconorigin.h"
#include "localtext.h"
#include "onctlcolor.h"

namespace zelvan {
namespace {

constexpr const char* kSection = "Search";

// Places in dialog units: x, y, width, height.
struct Place {
  int x, y, cx, cy;
};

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

// Whether a family draws Latin letters in widths of their own, as MS UI Gothic
// does: the label widths of the template leave no room for a fixed pitch.
bool HasProportionalLetters(const QString& family) {
  const QFontMetrics metrics(QFont(family, 9));
  return metrics.horizontalAdvance(QLatin1Char('i')) < metrics.horizontalAdvance(QLatin1Char('M'));
}

// "MS UI Gothic" where fontconfig has it (or an alias of it); otherwise the
// first of the Japanese faces that fontconfig ranks for it whose letters are
// proportional, or failing that its first choice: the desktop's Japanese font.
QString DialogFontFamily() {
  const QString wanted = QStringLiteral("MS UI Gothic");
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("MS UI Gothic:lang=ja"));
  if (pattern == nullptr) return wanted;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* ranked = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (ranked == nullptr) return wanted;

  QString first;
  QString chosen;
  for (int i = 0; i < ranked->nfont && chosen.isEmpty(); ++i) {
    FcLangSet* langs = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetLangSet(ranked->fonts[i], FC_LANG, 0, &langs) != FcResultMatch ||
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangEqual ||
        FcPatternGetString(ranked->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch)
      continue;
    const QString family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    if (first.isEmpty()) first = family;
    if (HasProportionalLetters(family)) chosen = family;
  }
  FcFontSetDestroy(ranked);
  if (!chosen.isEmpty()) return chosen;
  return first.isEmpty() ? wanted : first;
}

// Converts dialog units to pixels as the platform's dialogs do: a horizontal
// unit is a quarter of the font's average letter width, a vertical unit an
// eighth of its line height, each result rounded.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    baseX_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    baseY_ = metrics.height();
  }
  QRect Map(const Place& place) const {
    return QRect(X(place.x), Y(place.y), X(place.cx), Y(place.cy));
  }

 private:
  int X(int units) const { return (units * baseX_ + 2) / 4; }
  int Y(int units) const { return (units * baseY_ + 4) / 8; }
  int baseX_ = 0;
  int baseY_ = 0;
};

// Gives a widget the colours that the table answers for it.
void ApplyCtlColor(QWidget* widget, int number, CtlColorKind kind) {
  const CtlColorAnswer answer = OnCtlColor(number, kind);
  if (answer.standard) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(answer.background));
  palette.setColor(QPalette::WindowText, QColor(answer.text));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

CZelvanDlg::CZelvanDlg(SettingsStore& settings, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      boxes_(boxes),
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
  QFont font(DialogFontFamily());
  font.setPointSize(9);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  setFont(font);
  const DialogUnits units(font);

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
    // The chooser behind " < < " comes with its own command; until then the
    // button stands in its place and does nothing.
    button(info.browseButton, QStringLiteral(" < < "), row.browseButton);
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
  setWindowIcon(icon_);
  LoadSettings();
  // The first enabled tab stop: OK is disabled, so Enter right after opening
  // presses E X I T.
  GetDlgItem(kIdCancel)->setFocus();
}

void CZelvanDlg::LoadSettings() {
  for (const SlotInfo& info : kSlotInfo) {
    std::string& path = slots_[info.slot].path;
    path = settings_.GetProfileString(kSection, info.settingsKey);
    SetDlgItemText(info.pathEdit, path);
  }
  for (int n = 1; n <= kWriteButtonCount; ++n) {
    const WriteRow& row = kWriteRows[Index(n)];
    std::string& code = countryCode_[Index(n)];
    code = settings_.GetProfileString(kSection, row.settingsKey);
    if (code.empty()) {
      code = row.defaultCode;
      settings_.WriteProfileString(kSection, row.settingsKey, code);
    }
    SetDlgItemText(row.codeEdit, code);
  }
}

void CZelvanDlg::StoreCountryCode(int n) {
  const WriteRow& row = kWriteRows.at(Index(n));
  std::string& code = countryCode_[Index(n)];
  code = GetDlgItemText(row.codeEdit);
  settings_.WriteProfileString(kSection, row.settingsKey, code);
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
