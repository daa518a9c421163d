// What a user meets on a real desktop: the window and the chooser on the font
// and screen in use, and Qt's own texts in the user's language. desktop.sh runs
// these once per Japanese font and screen, and all under a Japanese locale.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "caboutdlg.h"
#include "czelvanapp.h"
#include "czelvandlg.h"
#include "filechooser.h"
#include "modalcloser.h"
#include "qtprinters.h"
#include "recordingboxes.h"
#include "scriptedchooser.h"
#include "settingsfolder.h"

namespace zelvan {
namespace {

// The desktop's panel, and the least caption bar and borders that a window
// manager adds around a window (off screen, the platform reports only 2 pixels).
constexpr int kPanel = 32;
// QMargins takes left, top, right, bottom, so the 40 pixels stand above the window and one pixel
// on each other side.
constexpr QMargins kAssumedFrame(1, 40, 1, 1);

// An unset variable gives an empty string, so callers test isEmpty() to tell whether there is
// anything to compare with.
QString Expected(const char* variable) {
  return qEnvironmentVariable(variable);
}

// The dialogs are locals of the test bodies, so they are gone before the store, boxes and chooser
// handed to them are destroyed.
class DesktopFit : public testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<SettingsStore>(QString::fromLatin1(SettingsFolder::kOrganization),
                                             QStringLiteral("Zelvan"));
  }

  // The whole frame of a shown window in the screen's coordinates.
  static QRect Frame(QWidget& window) {
    // windowHandle() is null until the native window exists, so the window must have been shown
    // first. Each side takes the larger margin: with 2 pixels reported all round, a 400x300 window
    // counts as 404x342 (2 left and right, 40 above, 2 below).
    const QMargins reported = window.windowHandle()->frameMargins();
    const QMargins frame(std::max(reported.left(), kAssumedFrame.left()),
                         std::max(reported.top(), kAssumedFrame.top()),
                         std::max(reported.right(), kAssumedFrame.right()),
                         std::max(reported.bottom(), kAssumedFrame.bottom()));
    return window.geometry().marginsAdded(frame);
  }

  // Every text of the window's labels and buttons must show whole in its control.
  static void ExpectEveryTextShowsWhole(QWidget& window) {
    // Counts the labels that were measured. Without the check on it below, a window in which no
    // label was found would pass unmeasured.
    int labels = 0;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      ++labels;
      const QFontMetrics metrics(label->font());
      // contentsRect() leaves out the label's frame and margins, where no text is drawn.
      const QRect room = label->contentsRect();
      // A label with a buddy shows its mnemonic as an underline, not as "&".
      QString shown = label->text();
      if (label->buddy() != nullptr) shown.remove(QLatin1Char('&'));
      // The text is measured as a single line in the label's own font. These are EXPECTs, so one
      // run reports every text that is cut off, not just the first.
      EXPECT_LE(metrics.horizontalAdvance(shown), room.width())
          << '"' << label->text().toStdString() << "\" on " << room.width() << " px";
      EXPECT_LE(metrics.height(), room.height())
          << '"' << label->text().toStdString() << "\" on " << room.height() << " px";
    }
    EXPECT_GT(labels, 0);
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
      const QFontMetrics metrics(button->font());
      // Any "&" stays in the measured text here, so a button with a mnemonic must have slightly
      // more room than its painted text takes.
      EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width())
          << '"' << button->text().toStdString() << "\" on " << button->width() << " px";
      // Descenders too, inside a frame of a pixel at least.
      EXPECT_GE(button->height(), metrics.height() + 2)
          << '"' << button->text().toStdString() << "\" on " << button->height() << " px";
    }
    // Only the height is held to the hint, since a line edit scrolls text that is too long for its
    // width.
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
      EXPECT_GE(edit->height(), edit->minimumSizeHint().height())
          << edit->objectName().toStdString() << " at " << edit->y();
    // Check boxes, radio buttons and combo boxes draw an indicator or arrow beside the text, so
    // they are compared with their size hints, which include it, and not with the bare text width.
    for (const QWidget* control : window.findChildren<QWidget*>()) {
      if (qobject_cast<const QCheckBox*>(control) == nullptr &&
          qobject_cast<const QRadioButton*>(control) == nullptr &&
          qobject_cast<const QComboBox*>(control) == nullptr)
        continue;
      EXPECT_GE(control->width(), control->sizeHint().width())
          << control->objectName().toStdString();
      EXPECT_GE(control->height(), control->sizeHint().height())
          << control->objectName().toStdString();
    }
  }

  SettingsFolder settings_;
  RecordingBoxes boxes_;
  ScriptedChooser chooser_;
  std::unique_ptr<SettingsStore> store_;
};

TEST_F(DesktopFit, MainWindow_FitsTheScreenBesideThePanel_AndShowsEveryTextWhole) {
  CZelvanDlg dlg(*store_, boxes_, chooser_);
  dlg.show();
  // Geometry and frame are read only once the window is exposed. The ASSERT ends the test here,
  // because measurements of a window that did not appear would mean nothing.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

  // QFontInfo names the font that was really matched, whereas dlg.font().family() would repeat the
  // one asked for even if it is not installed.
  const QString family = QFontInfo(dlg.font()).family();
  // With the variable unset the family is not checked, so the test also runs outside the script.
  if (!Expected("ZELVAN_EXPECT_FAMILY").isEmpty()) {
    EXPECT_EQ(family, Expected("ZELVAN_EXPECT_FAMILY"));
  }
  QScreen* screen = dlg.screen();
  // Only the top edge moves: a 1024x768 screen at the origin leaves 1024x736, starting at y = 32.
  const QRect usable = screen->geometry().adjusted(0, kPanel, 0, 0);
  const QRect frame = Frame(dlg);
  std::printf("%s at scale %.2f on %dx%d: window %dx%d, frame %dx%d\n", family.toUtf8().constData(),
              screen->devicePixelRatio(), screen->geometry().width(), screen->geometry().height(),
              dlg.width(), dlg.height(), frame.width(), frame.height());
  EXPECT_LE(frame.width(), usable.width());
  EXPECT_LE(frame.height(), usable.height());
  // It opens there, whole, in the middle across.
  EXPECT_TRUE(usable.contains(frame)) << "frame " << frame.x() << ',' << frame.y();
  // Two pixels of slack absorb the rounding of odd widths. Only the horizontal position is
  // compared; vertically the frame just has to lie within the usable area.
  EXPECT_LE(std::abs(frame.center().x() - usable.center().x()), 2) << frame.x();
  ExpectEveryTextShowsWhole(dlg);
}

TEST_F(DesktopFit, AboutBox_OpensCentredOverTheMainWindow_AndShowsEveryTextWhole) {
  CZelvanDlg dlg(*store_, boxes_, chooser_, RunAboutBox);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // Moves the main window towards the corner, so that a box centred on the screen instead of over
  // this window would miss the tolerance below.
  dlg.move(dlg.screen()->geometry().topLeft() + QPoint(10, kPanel + 50));

  int seen = 0;
  // The closer has to exist before the command is sent: its callback must run while OnSysCommand
  // is still at work, as the count is checked right after that call.
  ModalCloser closer([&](QWidget* about) {
    ++seen;
    EXPECT_STREQ(about->metaObject()->className(), "zelvan::CAboutDlg");
    const QPoint offset = about->geometry().center() - dlg.geometry().center();
    // manhattanLength() adds both distances, so one pixel off each way passes, while two across
    // and one down fails.
    EXPECT_LE(offset.manhattanLength(), 2) << "about at " << about->x() << ',' << about->y();
    ExpectEveryTextShowsWhole(*about);
  });
  dlg.OnSysCommand(kIdmAboutBox, 0);
  // The checks above sit in a callback and would be skipped silently if no box opened; the count
  // turns that into a failure.
  EXPECT_EQ(seen, 1);
}

TEST_F(DesktopFit, OptionsDialog_FitsTheScreen_AndShowsEveryTextWhole) {
  CZelvanDlg dlg(*store_, boxes_, chooser_);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  int seen = 0;
  ModalCloser closer([&](QWidget* options) {
    ++seen;
    const QRect frame = Frame(*options);
    const QRect usable = options->screen()->geometry().adjusted(0, kPanel, 0, 0);
    EXPECT_LE(frame.width(), usable.width());
    EXPECT_LE(frame.height(), usable.height());
    // The texts are measured before the long path is entered. After that, only the right edge of
    // the problem line is checked, not whether its whole text fits.
    ExpectEveryTextShowsWhole(*options);
    // The problem line, shown with a long path, stays within the dialog.
    options->findChild<QLineEdit*>(QStringLiteral("outDir"))
        ->setText(QStringLiteral("/nonexistent/") + QString(60, QLatin1Char('x')));
    // The folder does not exist, and the test counts on accept() leaving the dialog open: a label
    // in a hidden dialog would not be visible.
    static_cast<QDialog*>(options)->accept();
    // Lets pending layout requests run, so the problem line has its final geometry when it is
    // read.
    QCoreApplication::processEvents();
    const auto* problem = options->findChild<QLabel*>(QStringLiteral("problem"));
    EXPECT_TRUE(problem->isVisible());
    EXPECT_LE(problem->geometry().right(), options->width());
  });
  dlg.OpenOptions();
  EXPECT_EQ(seen, 1);
}

TEST_F(DesktopFit, Chooser_ShowsTheRegistriesNamesWholeInItsNameColumn) {
  QTemporaryDir folder;
  // The dated name is the longest, at 35 characters against 33 for the afrinic and ripencc
  // "latest" ones, and so decides how wide the name column must be.
  const QStringList names = {
      "delegated-afrinic-extended-latest", "delegated-apnic-extended-latest",
      "delegated-arin-extended-latest",    "delegated-lacnic-extended-latest",
      "delegated-ripencc-extended-latest", "delegated-ripencc-extended-20260101"};
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QFileDialog dialog;
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  // The spy is attached before the set-up, so a load that starts there is recorded too.
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  OpenFileRequest request;
  request.filters = {{"全てのファイル(*.*)", {"*"}}};
  request.initialFolder = folder.path().toStdString() + "/";
  SetUpOpenFileDialog(dialog, request);
  dialog.show();
  // wait() sees only signals that arrive after it is called, so a load that has already finished
  // is looked for first.
  ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(10000));
  // A few turns of the event loop let timers and posted events that follow the load take effect
  // before anything is measured.
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();

  const auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isVisible()) << "the chooser opens in its list of names";
  const QModelIndex root = view->rootIndex();
  // Row numbers are relative to the root index. The exact count ensures that the loop below visits
  // each created file and nothing else.
  ASSERT_EQ(view->model()->rowCount(root), names.size());
  QStyleOptionViewItem option;
  option.initFrom(view);
  const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
  // initFrom() does not set the decoration size; it is given here so that the delegate's hint
  // counts the icon beside the name.
  option.decorationSize = QSize(icon, icon);
  // Every column: the name, the size, the type and the date of each file,
  // and the column's heading.
  const QHeaderView* header = view->header();
  ASSERT_GE(header->count(), 4);
  for (int row = 0; row < names.size(); ++row) {
    for (int column = 0; column < 4; ++column) {
      const QModelIndex cell = view->model()->index(row, column, root);
      SCOPED_TRACE(cell.data().toString().toStdString());
      // visualRect() is in viewport coordinates, so a left edge of at least 0 and a right edge
      // within the viewport mean that the cell shows without sideways scrolling.
      const QRect shown = view->visualRect(cell);
      EXPECT_GE(shown.width(), view->itemDelegate()->sizeHint(option, cell).width());
      EXPECT_GE(shown.left(), 0);
      EXPECT_LE(shown.right(), view->viewport()->width());
    }
  }
  // A column wide enough for its cells can still cut off its heading, so the headings are measured
  // separately.
  for (int column = 0; column < 4; ++column)
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
  std::printf("chooser %dx%d, name column %d\n", dialog.width(), dialog.height(),
              view->header()->sectionSize(0));
  const QRect frame = Frame(dialog);
  const QRect usable = dialog.screen()->geometry().adjusted(0, kPanel, 0, 0);
  EXPECT_LE(frame.width(), usable.width());
  EXPECT_LE(frame.height(), usable.height());
  dialog.close();
}

// Qt's texts as a Japanese user must see them, once the application has
// started; written out from Qt's Japanese catalogue.
class QtTranslations : public testing::Test {
 protected:
  void SetUp() override {
    // Both locales are checked, since Qt's system locale can be right while the C library's is
    // not. A fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("ja_JP")) << "run under LANG=ja_JP.UTF-8";
    ASSERT_NE(std::string(std::setlocale(LC_CTYPE, nullptr)).find("ja_JP"), std::string::npos)
        << "the C library has no ja_JP.UTF-8 locale: generate it (scripts/test does)";
  }

  static QStringList EditMenu() {
    QLineEdit edit(QStringLiteral("text"));
    // The caller owns the menu, which is also a child of the edit. Declared after the edit, it is
    // deleted first and not a second time by its parent.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
      if (!action->isSeparator()) texts << action->text();
    return texts;
  }
};

TEST_F(QtTranslations, AfterStartUp_TheChooserAndTheEditMenusSpeakJapanese) {
  // Taken before the application object exists, this shows that the Japanese texts below come from
  // its start-up and were not there already.
  const QStringList english = EditMenu();
  ASSERT_EQ(english.value(0), QStringLiteral("&Undo\tCtrl+Z"));

  SettingsFolder folder;
  CZelvanApp app;
  // The shortcut after the tab is part of the action's text. Delete has none, and separators were
  // left out, so seven entries remain.
  EXPECT_EQ(EditMenu(), QStringList({"元に戻す(&U)\tCtrl+Z", "やり直す(&R)\tCtrl+Y",
                                     "切り取り(&T)\tCtrl+X", "コピー(&C)\tCtrl+C",
                                     "貼り付け(&P)\tCtrl+V", "削除", "すべてを選択\tCtrl+A"}));

  QTemporaryDir dir;
  QFileDialog dialog;
  SetUpOpenFileDialog(dialog, {"Tessary ユーティリティ",
                               {{"全てのファイル(*.*)", {"*"}}},
                               0,
                               dir.path().toStdString() + "/",
                               "",
                               true});
  QStringList shown;
  for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
    const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label becomes "(none)" and shows up in the comparison below, where reading its
    // text would crash.
    shown << (label == nullptr ? QStringLiteral("(none)") : label->text());
  }
  const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  for (const QAbstractButton* button : buttons->buttons())
    shown << button->text();
  EXPECT_EQ(shown, QStringList({"アドレス:", "ファイル名(&N):", "ファイルの種類:", "開く(&O)",
                                "キャンセル"}));

  // A name typed that is no file: the chooser's own box says so.
  QString box;
  ModalCloser closer([&](QWidget* window) {
    // A window of another kind leaves the text empty, which then fails the comparison at the end.
    if (auto* message = qobject_cast<QMessageBox*>(window)) box = message->text();
  });
  dialog.show();
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("missing"));
  // QFileDialog's own accept() is protected, but the one in QDialog is public and virtual, so the
  // call through the base still runs the chooser's version.
  static_cast<QDialog&>(dialog).accept();  // the Open button's slot
  EXPECT_EQ(box, QString::fromUtf8("missing\nファイルが見つかりません。\n"
                                   "正しいファイル名が入力されているかを確認してください。"));
}

}  // namespace
}  // namespace zelvan
