#include "czelvandlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <sstream>

#include "caboutdlg.h"
#include "denylist.h"
#include "loadstring.h"
#include "modalcloser.h"
#include "passreport.h"
#include "qtprinters.h"
#include "recordingboxes.h"
#include "scriptedchooser.h"
#include "settingsfolder.h"
#include "zelvandeny.h"

namespace zelvan {
namespace {

const QString kApplication = QStringLiteral("Zelvan");

// Edits and buttons of the eight Write rows, in the order of the buttons.
constexpr int kCodeEdits[] = {1004, 1006, 1008, 1010, 1021, 1023, 1025, 1027};
constexpr int kWriteButtons[] = {1000, 1005, 1007, 1009, 1020, 1022, 1024, 1026};
constexpr int kPathEdits[] = {1002, 1012, 1014, 1016, 1018};
constexpr const char* kFileNames[] = {
    "delegated-afrinic-extended-latest", "delegated-apnic-extended-latest",
    "delegated-arin-extended-latest", "delegated-lacnic-extended-latest",
    "delegated-ripencc-extended-latest"};

// Small delegation files: CN blocks in four of them, some of more than one
// Deny line, and records of other countries and kinds around them.
constexpr const char* kSources[] = {
    "2|afrinic|20261231|3|19830101|20261230|+0000\n"
    "afrinic|*|ipv4|*|2|summary\n"
    "afrinic|CN|ipv4|102.0.0.0|1024|20200101|allocated|A1\n"
    "afrinic|JP|ipv4|102.1.0.0|256|20200101|allocated|A2\n",
    "2|apnic|20261231|4|19830101|20261230|+0000\n"
    "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|B1\n"
    "apnic|CN|ipv4|1.0.2.0|512|20110414|allocated|B1\n"
    "apnic|JP|ipv4|1.0.16.0|4096|20110412|allocated|B2\n"
    "apnic|CN|ipv6|2001:250::|35|20000426|allocated|B1\n",
    "2|arin|20261231|1|19830101|20261230|-0500\n"
    "arin|JP|ipv4|3.0.0.0|256|19880223|allocated|C1\n",
    "2|lacnic|20261231|1|19830101|20261230|-0300\n"
    "lacnic|CN|ipv4|45.0.0.0|768|20140101|allocated|D1\n",
    "2|ripencc|20261231|2|19830101|20261230|+0100\n"
    "ripencc|CN|ipv4|2.16.0.0|256|20100712|allocated|E1\n"
    "ripencc|JP|ipv4|2.17.0.0|256|20100712|allocated|E2\n",
};

constexpr const char* kCnDenyFile =
    "    Deny from 102.0.0.0/22\n"
    "#  Sum is 1024\n"
    "    Deny from 1.0.1.0/24\n"
    "    Deny from 1.0.2.0/23\n"
    "#  Sum is 1792\n"
    "#  Sum is 1792\n"
    "    Deny from 45.0.0.0/23\n"
    "    Deny from 45.0.2.0/24\n"
    "#  Sum is 2560\n"
    "    Deny from 2.16.0.0/24\n"
    "#  Sum is 2816\n";

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The five fixture files in a folder; returns the folder.
QString WriteSources(const QString& folder) {
  for (std::size_t i = 0; i < std::size(kFileNames); ++i) {
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(kFileNames[i]));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kSources[i]);
  }
  return folder;
}

class DialogTest : public testing::Test {
 protected:
  void Open() {
    store_ = std::make_unique<SettingsStore>(QString::fromLatin1(SettingsFolder::kOrganization),
                                             kApplication);
    dlg_ = std::make_unique<CZelvanDlg>(*store_, boxes_, *chooserInUse_, aboutBox_);
    dlg_->show();
    dlg_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  }
  void Reopen() {
    dlg_.reset();
    store_.reset();
    Open();
  }

  // Stores the five fixture files as the slots' paths, as a chooser would have.
  QString StoreSourcePaths() {
    const QString folder = WriteSources(data_.path());
    QByteArray ini = "[Search]\n";
    const char* keys[] = {"txtInPath", "txtInPath2", "txtInPath3", "txtInPath4", "txtInPath5"};
    for (std::size_t i = 0; i < std::size(keys); ++i)
      ini += QByteArray(keys[i]) + '=' + folder.toUtf8() + '/' + kFileNames[i] + '\n';
    settings_.WriteFile(kApplication, ini);
    return folder;
  }

  QLineEdit* Edit(int number) const { return qobject_cast<QLineEdit*>(dlg_->GetDlgItem(number)); }
  QPushButton* Button(int number) const {
    return qobject_cast<QPushButton*>(dlg_->GetDlgItem(number));
  }
  QPlainTextEdit* Log() const { return qobject_cast<QPlainTextEdit*>(dlg_->GetDlgItem(1001)); }
  int FocusNumber() const {
    for (int number = 1; number <= 1027; ++number)
      if (dlg_->GetDlgItem(number) != nullptr && dlg_->GetDlgItem(number)->hasFocus())
        return number;
    return 0;
  }
  void TypeInto(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  QVariant Stored(const char* entry) const {
    return settings_.Value(kApplication, QStringLiteral("Search/") + QLatin1String(entry));
  }

  // A click that arrives as the user's does, through the window system, which
  // holds it back from a window that a modal one blocks.
  void UserClick(QWidget* control) const {
    QTest::mouseClick(dlg_->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(dlg_.get(), control->rect().center()));
  }

  SettingsFolder settings_;
  QTemporaryDir data_;
  RecordingBoxes boxes_;
  ScriptedChooser chooser_;
  FileChooser* chooserInUse_ = &chooser_;
  int aboutBoxes_ = 0;
  QWidget* aboutOver_ = nullptr;
  std::function<void(QWidget*)> aboutBox_ = [this](QWidget* over) {
    ++aboutBoxes_;
    aboutOver_ = over;
  };
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<CZelvanDlg> dlg_;
};

TEST_F(DialogTest, FirstStart_ShowsDefaultCodesAndEmptyPaths_AndStoresOnlyTheEightCodes) {
  Open();
  const char* defaults[] = {"CN", "KR", "KP", "RU", "ID", "IN", "GB", "US"};
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(Edit(kCodeEdits[n - 1])->text(), QLatin1String(defaults[n - 1])) << "code " << n;
    EXPECT_EQ(dlg_->countryCode(n), defaults[n - 1]);
  }
  for (const int edit : kPathEdits)
    EXPECT_TRUE(Edit(edit)->text().isEmpty()) << edit;
  EXPECT_TRUE(Edit(1011)->text().isEmpty());
  EXPECT_TRUE(Log()->toPlainText().isEmpty());
  EXPECT_TRUE(dlg_->windowTitle().isEmpty());

  QStringList keys = settings_.Keys(kApplication);
  keys.sort();
  EXPECT_EQ(keys,
            QStringList({"Search/ccName1", "Search/ccName2", "Search/ccName3", "Search/ccName4",
                         "Search/ccName5", "Search/ccName6", "Search/ccName7", "Search/ccName8"}));
  EXPECT_EQ(Stored("ccName8"), QStringLiteral("US"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(DialogTest, Labels_ShowTheirTextsInJapaneseAndEnglish) {
  Open();
  QStringList texts;
  for (const QLabel* label : dlg_->findChildren<QLabel*>())
    if (label->objectName() != QStringLiteral("saveStatus")) texts << label->text();
  texts.sort();
  QStringList expected = {QString::fromUtf8("delegated-afrinic-extended-latest : アフリカ"),
                          QString::fromUtf8("delegated-apnic-extended-latest : アジア"),
                          QString::fromUtf8("delegated-arin-extended-latest : 北米"),
                          QString::fromUtf8("delegated-lacnic-extended-latest : 南米"),
                          QString::fromUtf8("delegated-ripencc-extended-latest : 欧州／ロシア"),
                          QStringLiteral("Output file path name  :")};
  for (int n = 0; n < 8; ++n)
    expected << QStringLiteral("CC : ");
  expected.sort();
  EXPECT_EQ(texts, expected);
}

TEST_F(DialogTest, EmptyCcName3_BecomesKpAndIsWrittenBack) {
  settings_.WriteFile(kApplication, "[Search]\nccName3=\nccName5=FR\n");
  Open();
  EXPECT_EQ(Edit(1008)->text(), QStringLiteral("KP"));
  EXPECT_EQ(Stored("ccName3"), QStringLiteral("KP"));
  EXPECT_EQ(Edit(1021)->text(), QStringLiteral("FR"));
  EXPECT_EQ(Stored("ccName5"), QStringLiteral("FR"));
}

TEST_F(DialogTest, StoredCodesOfAnyForm_AreShownAndUsedAsStored) {
  const QString folder = StoreSourcePaths();
  QByteArray ini = ReadFile(settings_.File(kApplication));
  settings_.WriteFile(kApplication, ini + "ccName1=cn\nccName2=CHN\n");
  Open();
  EXPECT_EQ(Edit(1004)->text(), QStringLiteral("cn"));
  EXPECT_EQ(Edit(1006)->text(), QStringLiteral("CHN"));

  QTest::mouseClick(Button(1000), Qt::LeftButton);
  EXPECT_EQ(Edit(1011)->text(), folder + QStringLiteral("/_cn.deny"));
  QTest::mouseClick(Button(1005), Qt::LeftButton);
  EXPECT_EQ(Edit(1011)->text(), folder + QStringLiteral("/_CHN.deny"));
  // No record matches either code: each file holds the five sum lines alone.
  const QByteArray sumsOnly = QByteArray("#  Sum is 0\n").repeated(5);
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/_cn.deny")), sumsOnly);
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/_CHN.deny")), sumsOnly);
  EXPECT_EQ(Stored("ccName1"), QStringLiteral("cn"));
}

TEST_F(DialogTest, TypedCodeThenWriteClick_UsesAndStoresTheTypedCode) {
  const QString folder = StoreSourcePaths();
  Open();
  TypeInto(Edit(1004), QStringLiteral("JP"));
  QTest::mouseClick(Button(1000), Qt::LeftButton);

  EXPECT_EQ(dlg_->countryCode(1), "JP");
  EXPECT_EQ(Stored("ccName1"), QStringLiteral("JP"));
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/_JP.deny")),
            QByteArray("    Deny from 102.1.0.0/24\n#  Sum is 256\n"
                       "    Deny from 1.0.16.0/20\n#  Sum is 4352\n"
                       "    Deny from 3.0.0.0/24\n#  Sum is 4608\n"
                       "#  Sum is 4608\n"
                       "    Deny from 2.17.0.0/24\n#  Sum is 4864\n"));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/_CN.deny")));
}

TEST_F(DialogTest, ClearedCode_IsStoredEmptyAndUsedEmpty_ThenDefaultsAtNextStart) {
  const QString folder = StoreSourcePaths();
  Open();
  TypeInto(Edit(1006), QString());
  QTest::keyClick(Edit(1006), Qt::Key_Tab);
  EXPECT_EQ(FocusNumber(), 1007);
  EXPECT_EQ(dlg_->countryCode(2), "");
  EXPECT_EQ(Stored("ccName2"), QString());
  EXPECT_TRUE(settings_.Keys(kApplication).contains(QStringLiteral("Search/ccName2")));

  QTest::mouseClick(Button(1005), Qt::LeftButton);
  EXPECT_EQ(Edit(1011)->text(), folder + QStringLiteral("/_.deny"));

  Reopen();
  EXPECT_EQ(Edit(1006)->text(), QStringLiteral("KR"));
  EXPECT_EQ(Stored("ccName2"), QStringLiteral("KR"));
}

TEST_F(DialogTest, FocusThroughACodeEdit_WritesTheUnchangedCodeAgain) {
  Open();
  {
    QSettings other(settings_.File(kApplication), QSettings::NativeFormat);
    other.remove(QStringLiteral("Search/ccName4"));
  }
  ASSERT_FALSE(Stored("ccName4").isValid());
  QTest::mouseClick(Edit(1010), Qt::LeftButton);
  QTest::mouseClick(Edit(1002), Qt::LeftButton);
  EXPECT_EQ(Stored("ccName4"), QStringLiteral("RU"));
}

TEST_F(DialogTest, PathTypedIntoAPathEdit_IsNeitherUsedNorStored) {
  const QString folder = StoreSourcePaths();
  const QString stored = folder + QStringLiteral("/delegated-afrinic-extended-latest");
  Open();
  EXPECT_EQ(Edit(1002)->text(), stored);

  QTemporaryDir elsewhere;
  TypeInto(Edit(1002),
           WriteSources(elsewhere.path()) + QStringLiteral("/delegated-afrinic-extended-latest"));
  TypeInto(Edit(1011), elsewhere.path() + QStringLiteral("/_XX.deny"));
  QTest::mouseClick(Button(1000), Qt::LeftButton);
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/_CN.deny")), QByteArray(kCnDenyFile));
  EXPECT_FALSE(QFile::exists(elsewhere.path() + QStringLiteral("/_CN.deny")));
  EXPECT_FALSE(QFile::exists(elsewhere.path() + QStringLiteral("/_XX.deny")));
  EXPECT_EQ(Stored("txtInPath"), stored);

  Reopen();
  EXPECT_EQ(Edit(1002)->text(), stored);
  EXPECT_TRUE(Edit(1011)->text().isEmpty());
}

TEST_F(DialogTest, Write1OverFiveFiles_WritesTheDenyFileAndAppendsFiveReportsAfterTypedText) {
  const QString folder = StoreSourcePaths();
  Open();
  QTest::mouseClick(Log(), Qt::LeftButton);
  QTest::keyClicks(Log(), QStringLiteral("my notes"));
  QTest::mouseClick(Button(1000), Qt::LeftButton);

  const QString denyPath = folder + QStringLiteral("/_CN.deny");
  EXPECT_EQ(ReadFile(denyPath), QByteArray(kCnDenyFile));
  EXPECT_EQ(Edit(1011)->text(), denyPath);
  std::string expected = "my notes";
  for (const std::int64_t sum : {1024, 1792, 1792, 2560, 2816}) {
    PassFacts facts;
    facts.code = "CN";
    facts.path = denyPath.toStdString();
    facts.nSum = sum;
    expected += PassReport(facts);
  }
  EXPECT_EQ(dlg_->GetDlgItemText(1001), expected);
  EXPECT_EQ(Log()->blockCount(), 21);  // CR LF shown as line breaks, none typed
  const QScrollBar* scroll = Log()->verticalScrollBar();
  EXPECT_GT(scroll->maximum(), 0);
  EXPECT_EQ(scroll->value(), scroll->maximum());
  EXPECT_TRUE(boxes_.boxes.empty());

  // The command-line front end gives the same file for the same code.
  QTemporaryDir other;
  std::ostringstream out, err;
  RunZelvanDeny({"--dir", WriteSources(other.path()).toStdString(), "CN"}, out, err);
  EXPECT_EQ(ReadFile(other.path() + QStringLiteral("/_CN.deny")), ReadFile(denyPath));
}

TEST_F(DialogTest, DenyFileEndingInAPartLine_IsCutBackWithALineInTheLogPane) {
  const QString folder = StoreSourcePaths();
  const QString denyPath = folder + QStringLiteral("/_CN.deny");
  QFile torn(denyPath);
  ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
  torn.write("    Deny from 1.11.");
  torn.close();
  Open();
  QTest::mouseClick(Button(1000), Qt::LeftButton);

  EXPECT_EQ(ReadFile(denyPath), QByteArray(kCnDenyFile));
  const std::string log = dlg_->GetDlgItemText(1001);
  EXPECT_EQ(log.rfind(CutBackNotice(denyPath.toStdString(), 19) + "\r\n", 0), 0u) << log;
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(DialogTest, MissingFolder_ReadFailuresHaveNoOwner_DenyFileFailuresBelongToTheDialog) {
  QByteArray ini = "[Search]\n";
  const char* keys[] = {"txtInPath", "txtInPath2", "txtInPath3", "txtInPath4", "txtInPath5"};
  for (std::size_t i = 0; i < std::size(keys); ++i)
    ini += QByteArray(keys[i]) + "=/nonexistent/zelvan/" + kFileNames[i] + '\n';
  settings_.WriteFile(kApplication, ini);
  Open();
  QTest::mouseClick(Button(1000), Qt::LeftButton);

  // Each file's read failure, with the reason; the one deny file's open
  // failure once, after the first.
  ASSERT_EQ(boxes_.boxes.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    const RecordingBoxes::Box& read = boxes_.boxes[i == 0 ? 0 : i + 1];
    EXPECT_EQ(read.owner, nullptr);
    EXPECT_EQ(read.caption, QStringLiteral("file_read"));
    EXPECT_EQ(read.text,
              QStringLiteral("/nonexistent/zelvan/") + QString::fromLatin1(kFileNames[i]) +
                  QStringLiteral("\n\nI failed in file opening.\n\nNo such file or directory"));
    EXPECT_EQ(read.icon, QMessageBox::NoIcon);
  }
  const RecordingBoxes::Box& deny = boxes_.boxes[1];
  EXPECT_EQ(deny.owner, dlg_.get());
  EXPECT_EQ(deny.caption, QString::fromUtf8("Put_motROMData 実行中"));
  EXPECT_EQ(deny.text,
            QString::fromUtf8("ファイルオープンに失敗しました\n\n/nonexistent/zelvan/_CN.deny: "
                              "No such file or directory"));
  EXPECT_EQ(deny.icon, QMessageBox::NoIcon);
  EXPECT_EQ(dlg_->GetDlgItemText(1001), "同じ失敗のメッセージ 4 件は、表示を省きました。\r\n");
}

// Every Write row, by its own numbers and key: a code seeded under the row's
// key shows in the row's edit, and the row's button writes that code's file.
TEST_F(DialogTest, EveryWriteRow_ShowsItsStoredCode_AndItsButtonWritesThatCodesDenyFile) {
  struct Row {
    int n, codeEdit, button;
    const char* key;
    const char* code;
  };
  const Row rows[] = {
      {1, 1004, 1000, "ccName1", "Q1"}, {2, 1006, 1005, "ccName2", "Q2"},
      {3, 1008, 1007, "ccName3", "Q3"}, {4, 1010, 1009, "ccName4", "Q4"},
      {5, 1021, 1020, "ccName5", "Q5"}, {6, 1023, 1022, "ccName6", "Q6"},
      {7, 1025, 1024, "ccName7", "Q7"}, {8, 1027, 1026, "ccName8", "Q8"},
  };
  const QString folder = StoreSourcePaths();
  QByteArray ini = ReadFile(settings_.File(kApplication));
  for (const Row& row : rows)
    ini += QByteArray(row.key) + '=' + row.code + '\n';
  settings_.WriteFile(kApplication, ini);
  Open();

  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "Write " << row.n);
    const QString code = QString::fromLatin1(row.code);
    EXPECT_EQ(Edit(row.codeEdit)->text(), code);
    EXPECT_EQ(dlg_->countryCode(row.n), row.code);
    ASSERT_NE(Button(row.button), nullptr);
    EXPECT_EQ(Button(row.button)->text(), QStringLiteral("Write %1").arg(row.n));

    QTest::mouseClick(Button(row.button), Qt::LeftButton);
    const QString deny = folder + QStringLiteral("/_") + code + QStringLiteral(".deny");
    EXPECT_EQ(ReadFile(deny), QByteArray("#  Sum is 0\n").repeated(5));
    EXPECT_EQ(Edit(1011)->text(), deny);
    EXPECT_EQ(QDir(folder).entryList({"_*.deny"}).size(), row.n) << "one file per press";
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A code that could write outside the folder gets a box and no file, whatever
// row holds it; the other rows still write.
TEST_F(DialogTest, CodeWithAFolderSeparator_ShowsABoxNamingItAndWritesNothing) {
  const QString folder = StoreSourcePaths();
  QDir(folder).mkpath(QStringLiteral("_CN"));
  QByteArray ini = ReadFile(settings_.File(kApplication));
  ini += "ccName3=CN/../../pwn\n";
  settings_.WriteFile(kApplication, ini);
  Open();

  QTest::mouseClick(Button(1007), Qt::LeftButton);

  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].owner, dlg_.get());
  EXPECT_EQ(boxes_.boxes[0].caption, QString::fromUtf8("Put_motROMData 実行中"));
  EXPECT_EQ(boxes_.boxes[0].text, QString::fromStdString(RefusedCodeText("CN/../../pwn")));
  EXPECT_TRUE(boxes_.boxes[0].text.contains(QStringLiteral("CN/../../pwn")));
  EXPECT_TRUE(QDir(folder).entryList({"*.deny"}).isEmpty());
  EXPECT_TRUE(Edit(1011)->text().isEmpty());
  EXPECT_TRUE(Log()->toPlainText().isEmpty());

  QTest::mouseClick(Button(1000), Qt::LeftButton);
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/_CN.deny")), QByteArray(kCnDenyFile));
}

// Every browse row, by its own numbers and key: the chooser opens in the
// folder of the slot's stored path, and the choice lands in the slot's edit,
// key and count, leaving the other slots as they were.
TEST_F(DialogTest, EveryBrowseRow_OpensInItsSlotsFolder_AndTheChoiceLandsInItsEditAndKey) {
  struct Row {
    int slot, button, pathEdit;
    const char* key;
    const char* count;  // the log pane after choosing a file of `slot` lines
  };
  const Row rows[] = {
      {1, 1003, 1002, "txtInPath", "nBuff = 1"},   {2, 1013, 1012, "txtInPath2", "nBuff2 = 2"},
      {3, 1015, 1014, "txtInPath3", "nBuff3 = 3"}, {4, 1017, 1016, "txtInPath4", "nBuff4 = 4"},
      {5, 1019, 1018, "txtInPath5", "nBuff5 = 5"},
  };
  QByteArray ini = "[Search]\n";
  for (const Row& row : rows) {
    const QString stored = data_.filePath(QStringLiteral("stored%1/delegated").arg(row.slot));
    ini += QByteArray(row.key) + '=' + stored.toUtf8() + '\n';
  }
  settings_.WriteFile(kApplication, ini);
  Open();

  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "slot " << row.slot);
    const QString chosen = data_.filePath(QStringLiteral("chosen%1").arg(row.slot));
    {
      QFile file(chosen);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(
          QByteArray("afrinic|ZA|ipv4|41.0.0.0|256|20000101|allocated\n").repeated(row.slot));
    }
    chooser_.requests.clear();
    chooser_.nextFileName = chosen.toStdString();
    const QStringList before = settings_.Keys(kApplication);

    QTest::mouseClick(Button(row.button), Qt::LeftButton);

    ASSERT_EQ(chooser_.requests.size(), 1u);
    EXPECT_EQ(chooser_.requests[0].initialFolder,
              data_.filePath(QStringLiteral("stored%1/").arg(row.slot)).toStdString());
    EXPECT_EQ(Edit(row.pathEdit)->text(), chosen);
    EXPECT_EQ(Stored(row.key), chosen);
    EXPECT_EQ(dlg_->GetDlgItemText(1001), row.count);
    for (const Row& other : rows) {
      if (other.slot == row.slot) continue;
      const QString dir =
          QString::fromLatin1(other.slot < row.slot ? "chosen%1" : "stored%1/delegated");
      EXPECT_EQ(Stored(other.key), data_.filePath(dir.arg(other.slot))) << other.key;
      EXPECT_EQ(Edit(other.pathEdit)->text(), data_.filePath(dir.arg(other.slot))) << other.key;
    }
    EXPECT_EQ(settings_.Keys(kApplication), before);
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// The context menu's keys reach whatever has the focus first: an edit opens
// its own menu, anything else hands the request on to the window's menu.
TEST_F(DialogTest, MenuKeyAndShiftF10_OpenTheWindowsMenu_OrAnEditsOwnMenu) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int focus;
    bool ours;
  };
  const Case cases[] = {
      {Qt::Key_Menu, Qt::NoModifier, 2, true},       {Qt::Key_F10, Qt::ShiftModifier, 2, true},
      {Qt::Key_Menu, Qt::NoModifier, 1000, true},    {Qt::Key_F10, Qt::ShiftModifier, 1019, true},
      {Qt::Key_Menu, Qt::NoModifier, 1002, false},   {Qt::Key_F10, Qt::ShiftModifier, 1004, false},
      {Qt::Key_F10, Qt::ShiftModifier, 1001, false},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " in " << c.focus);
    // A menu closed takes the activation with it, off screen.
    dlg_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
    dlg_->GetDlgItem(c.focus)->setFocus();
    QStringList menus;
    ModalCloser closer([&](QWidget* window) {
      if (auto* menu = qobject_cast<QMenu*>(window)) menus << menu->actions().back()->text();
    });
    QTest::keyClick(dlg_->windowHandle(), c.key, c.modifiers);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0] == QString::fromUtf8("Zelvanについて(&A)..."), c.ours)
        << menus[0].toStdString();
  }
  EXPECT_EQ(aboutBoxes_, 0);
}

TEST_F(DialogTest, Opening_OkIsDisabledAndFocusIsOnExit_SoEnterEndsTheDialog) {
  Open();
  EXPECT_FALSE(Button(1)->isEnabled());
  EXPECT_EQ(FocusNumber(), 2);
  QTest::keyClick(Button(2), Qt::Key_Return);
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(dlg_->result(), QDialog::Rejected);
}

TEST_F(DialogTest, Tab_VisitsTheControlsInAscendingNumber_PassingOverOk) {
  Open();
  std::vector<int> visited;
  for (int i = 0; i < 29; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(FocusNumber());
  }
  std::vector<int> expected;
  for (int number = 1000; number <= 1027; ++number)
    expected.push_back(number);
  expected.push_back(2);  // after 1027 the round starts again, at E X I T
  EXPECT_EQ(visited, expected);
  EXPECT_TRUE(Log()->toPlainText().isEmpty());  // Tab passed through the log pane
}

TEST_F(DialogTest, EnterInAnyEdit_DoesNothing) {
  Open();
  // Enter is no loss of focus: a code typed and entered is not stored yet.
  TypeInto(Edit(1004), QStringLiteral("JP"));
  QTest::keyClick(Edit(1004), Qt::Key_Return);
  EXPECT_EQ(Stored("ccName1"), QStringLiteral("CN"));
  EXPECT_EQ(dlg_->countryCode(1), "CN");
  for (const int number : {1004, 1002, 1011, 1001}) {
    SCOPED_TRACE(number);
    QWidget* edit = dlg_->GetDlgItem(number);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_EQ(FocusNumber(), number);
  }
  EXPECT_TRUE(Log()->toPlainText().isEmpty());
  EXPECT_EQ(Log()->blockCount(), 1);
}

TEST_F(DialogTest, EscFromAnyControlAndTheCloseBox_EndTheDialogTheSameWay) {
  for (const int number : {0, 2, 1000, 1001, 1002, 1004}) {
    SCOPED_TRACE(number);
    Reopen();
    QSignalSpy rejected(dlg_.get(), &QDialog::rejected);
    if (number == 0) {
      dlg_->close();  // what the close box asks for
    } else {
      QWidget* control = dlg_->GetDlgItem(number);
      control->setFocus();
      QTest::keyClick(control, Qt::Key_Escape);
    }
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(dlg_->result(), QDialog::Rejected);
  }
}

// Larger, maximised too, the window keeps its layout whole in its middle;
// smaller, the layout keeps its top-left corner.
TEST_F(DialogTest, Resizing_KeepsTheLayoutCentred_AndTheLargerAreaIsLightGreen) {
  Open();
  const auto places = [&] {
    std::vector<QRect> rects;
    for (QWidget* control : dlg_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (control->isWidgetType() && !control->isWindow()) rects.push_back(control->geometry());
    return rects;
  };
  const std::vector<QRect> before = places();
  EXPECT_EQ(before.size(), 30u + 14u + 1u);  // numbered controls, labels, the save status
  const QSize opened = dlg_->size();
  struct Case {
    QSize grown;
    QPoint shift;
  };
  for (const Case& c : {Case{{200, 150}, {100, 75}}, Case{{201, 0}, {100, 0}},
                        Case{{-40, -30}, {0, 0}}, Case{{0, 0}, {0, 0}}}) {
    dlg_->resize(opened + c.grown);
    std::vector<QRect> expected;
    for (const QRect& rect : before)
      expected.push_back(rect.translated(c.shift));
    EXPECT_EQ(places(), expected) << c.grown.width() << 'x' << c.grown.height();
  }

  dlg_->resize(opened + QSize(200, 150));
  const QImage image = dlg_->grab().toImage();
  for (const QPoint corner : {QPoint(dlg_->width() - 3, dlg_->height() - 3), QPoint(3, 3)})
    EXPECT_EQ(image.pixel(corner * image.devicePixelRatio()) & 0xFFFFFFu,
              qRgb(176, 255, 176) & 0xFFFFFFu);
}

TEST_F(DialogTest, Colours_LabelsAreLightGreen_ButtonsAndEditsKeepTheStandardLook) {
  Open();
  for (const int number : {1, 2, 1000, 1003, 1026, 1001, 1002, 1004, 1011}) {
    const QWidget* control = dlg_->GetDlgItem(number);
    EXPECT_FALSE(control->testAttribute(Qt::WA_SetPalette)) << number;
    EXPECT_FALSE(control->autoFillBackground()) << number;
  }
  const QList<QLabel*> labels = dlg_->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  for (const QLabel* label : labels) {
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(176, 255, 176))
        << label->text().toStdString();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 0))
        << label->text().toStdString();
  }
}

TEST_F(DialogTest, LogPane_ShowsCrLfAsLineBreaksAndGivesThemBack) {
  Open();
  dlg_->SetDlgItemText(1001, "one\r\ntwo\r\n");
  EXPECT_EQ(Log()->blockCount(), 3);
  EXPECT_EQ(Log()->document()->findBlockByNumber(1).text(), QStringLiteral("two"));
  EXPECT_EQ(dlg_->GetDlgItemText(1001), "one\r\ntwo\r\n");
}

// A report's long path breaks onto more lines of the pane, spaces or none,
// and nothing needs scrolling across.
TEST_F(DialogTest, LogPane_WrapsLongLinesAtItsWidth) {
  Open();
  const std::string path = "/srv/" + std::string(300, 'x') + "/_CN.deny";
  dlg_->SetDlgItemText(1001, "CN 地域の Deny from を、\r\n" + path + "\r\n");
  QApplication::processEvents();
  const QTextBlock line = Log()->document()->findBlockByNumber(1);
  ASSERT_EQ(line.text().toStdString(), path);
  EXPECT_GT(line.layout()->lineCount(), 1);
  EXPECT_EQ(Log()->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(dlg_->GetDlgItemText(1001), "CN 地域の Deny from を、\r\n" + path + "\r\n");
}

// Every control that takes the focus shows that it has it: the log pane
// draws a frame in the highlight colour, which it draws at no other time.
TEST_F(DialogTest, LogPane_DrawsAFocusFrameOnlyWhileItHasTheFocus) {
  Open();
  const auto edgeColour = [&] {
    const QImage image = Log()->grab().toImage();
    return QColor(image.pixel(QPoint(1, Log()->height() / 2) * image.devicePixelRatio()));
  };
  const QColor highlight = Log()->palette().color(QPalette::Active, QPalette::Highlight);
  Button(2)->setFocus();
  EXPECT_NE(edgeColour(), highlight);
  Log()->setFocus();
  ASSERT_TRUE(Log()->hasFocus());
  EXPECT_EQ(edgeColour(), highlight);
}

TEST_F(DialogTest, BrowseCancelled_LeavesEditSettingAndLogAsTheyWere_AndReadsNothing) {
  // The stored file is gone: reading it again would show a box.
  settings_.WriteFile(kApplication, "[Search]\ntxtInPath4=/nonexistent/zelvan/stored\n");
  Open();
  TypeInto(Edit(1016), QStringLiteral("/typed/by/hand"));
  QTest::mouseClick(Log(), Qt::LeftButton);
  QTest::keyClicks(Log(), QStringLiteral("my notes"));

  QTest::mouseClick(Button(1017), Qt::LeftButton);

  ASSERT_EQ(chooser_.requests.size(), 1u);
  EXPECT_EQ(chooser_.requests[0].initialFolder, "/nonexistent/zelvan/");
  EXPECT_EQ(chooser_.requests[0].title, "Tessary ユーティリティ");
  EXPECT_EQ(Edit(1016)->text(), QStringLiteral("/typed/by/hand"));
  EXPECT_EQ(Stored("txtInPath4"), QStringLiteral("/nonexistent/zelvan/stored"));
  EXPECT_EQ(Log()->toPlainText(), QStringLiteral("my notes"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(DialogTest, BrowseChoosingATenLineFile_ShowsOnlyItsCount_AndStoresThePathForTheNextStart) {
  const QString path = data_.filePath(QStringLiteral("delegated-lacnic-extended-latest"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("lacnic|BR|ipv4|200.0.0.0|256|20000101|allocated\n").repeated(10));
  }
  Open();
  dlg_->SetDlgItemText(1001, "earlier reports\r\n");
  TypeInto(Edit(1016), QStringLiteral("/typed/by/hand"));
  chooser_.nextFileName = path.toStdString();

  QTest::mouseClick(Button(1017), Qt::LeftButton);

  ASSERT_EQ(chooser_.requests.size(), 1u);
  EXPECT_EQ(chooser_.requests[0].initialFolder, "");  // nothing stored: the system picks
  EXPECT_EQ(chooser_.requests[0].initialFileName, "");
  EXPECT_EQ(dlg_->GetDlgItemText(1001), "nBuff4 = 10");
  EXPECT_EQ(Edit(1016)->text(), path);
  EXPECT_EQ(Stored("txtInPath4"), path);
  EXPECT_TRUE(boxes_.boxes.empty());

  Reopen();
  EXPECT_EQ(Edit(1016)->text(), path);
}

TEST_F(DialogTest, BrowseChoosingAFileThatCannotBeRead_StoresItShowsTheFailureThenCountZero) {
  const QString path = data_.filePath(QStringLiteral("delegated-lacnic-extended-latest"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("lacnic|BR|ipv4|200.0.0.0|256|20000101|allocated\n");
  }
  Open();
  chooser_.nextFileName = path.toStdString();
  chooser_.whileOpen = [&] { QFile::remove(path); };  // gone by the time it is read

  QTest::mouseClick(Button(1017), Qt::LeftButton);

  EXPECT_EQ(Edit(1016)->text(), path);
  EXPECT_EQ(Stored("txtInPath4"), path);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text,
            path + QStringLiteral("\n\nI failed in file opening.\n\nNo such file or directory"));
  EXPECT_EQ(boxes_.boxes[0].caption, QStringLiteral("file_read"));
  EXPECT_EQ(boxes_.boxes[0].owner, nullptr);
  EXPECT_EQ(dlg_->GetDlgItemText(1001), "nBuff4 = 0");
}

TEST_F(DialogTest, BrowseStartsFromTheStoredPath_NotFromTextTypedIntoTheEdit) {
  const QString folder = StoreSourcePaths();
  Open();
  TypeInto(Edit(1012), QStringLiteral("/typed/by/hand/file"));
  QTest::mouseClick(Button(1013), Qt::LeftButton);
  ASSERT_EQ(chooser_.requests.size(), 1u);
  EXPECT_EQ(chooser_.requests[0].initialFolder, folder.toStdString() + "/");
  EXPECT_EQ(chooser_.requests[0].initialFileName, "");
  EXPECT_EQ(Edit(1012)->text(), QStringLiteral("/typed/by/hand/file"));
}

// While the chooser or a message box waits for the user, clicks on the window's
// buttons must start nothing: a Write could otherwise run over a slot that the
// waiting command is replacing.
TEST_F(DialogTest, WhileTheChooserOrABoxIsOpen_NoCommandOfTheWindowStarts) {
  struct Case {
    const char* name;
    bool realChooser;  // Qt's file dialog instead of the scripted one
    bool realBoxes;
    int trigger;  // the button whose command opens the modal windows
    std::size_t modalWindows;
    std::size_t chooserRequests;
  };
  const Case cases[] = {
      {"the chooser", true, false, 1003, 1, 0},
      {"a read failure box without owner", false, true, 1017, 1, 1},
      {"the dialog's own deny file box, once for the five passes", false, true, 1000, 1, 0},
  };
  // Tried while the windows are open: "Write 2", whose deny file shows whether
  // it ran, and a " < < ", which would ask the chooser.
  const int writeButton = 1005;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chooser_ = ScriptedChooser();
    boxes_ = RecordingBoxes();
    const QString folder = StoreSourcePaths();
    QDir(folder).mkdir(QStringLiteral("_CN.deny"));  // Write 1 cannot open its deny file
    const QString denyFile = folder + QStringLiteral("/_KR.deny");
    QFile::remove(denyFile);
    chooser_.nextFileName = folder.toStdString() + "/missing";
    chooserInUse_ = c.realChooser ? &FileChooser::Standard() : &chooser_;
    boxes_.show = c.realBoxes;
    Reopen();

    std::vector<QString> folders;
    ModalCloser closer([&](QWidget* window) {
      EXPECT_EQ(QApplication::activeModalWidget(), window);
      if (auto* files = qobject_cast<QFileDialog*>(window))
        folders.push_back(files->directory().path());
      UserClick(Button(writeButton));
      UserClick(Button(1013));
    });
    UserClick(Button(c.trigger));

    EXPECT_FALSE(QFile::exists(denyFile));
    EXPECT_EQ(closer.shown.size(), c.modalWindows);
    for (const ModalCloser::Shown& shown : closer.shown)
      EXPECT_EQ(shown.modality, Qt::ApplicationModal) << shown.className;
    EXPECT_EQ(chooser_.requests.size(), c.chooserRequests);
    EXPECT_EQ(folders, c.realChooser ? std::vector<QString>{folder} : std::vector<QString>{});

    // Once the windows are closed, the same click runs its command.
    boxes_.show = false;
    UserClick(Button(writeButton));
    EXPECT_TRUE(QFile::exists(denyFile));
  }
}

TEST_F(DialogTest, SystemCommands16To31_OpenTheAboutBox_OthersTakeTheStandardCourse) {
  Open();
  for (unsigned command = 0; command <= 48; ++command) {
    const int before = aboutBoxes_;
    dlg_->OnSysCommand(command, 0);
    EXPECT_EQ(aboutBoxes_ - before, command >= 16 && command <= 31 ? 1 : 0) << command;
  }
  EXPECT_TRUE(dlg_->isVisible());

  EXPECT_EQ(aboutOver_, dlg_.get());  // the box opens over the window

  dlg_->OnSysCommand(kScClose + 3, 0);  // the low bits are masked off here too
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(dlg_->result(), QDialog::Rejected);
  EXPECT_EQ(aboutBoxes_, 16);
}

TEST(SystemMenuItems, AboutItemComesLastAfterASeparator_AndAnEmptyTextLeavesBothOut) {
  const std::vector<SystemMenuItem> with = SystemMenuItems(LoadString(IDS_ABOUTBOX));
  ASSERT_GE(with.size(), 2u);
  EXPECT_EQ(with[with.size() - 2].command, 0u);
  EXPECT_EQ(with.back().command, 16u);
  EXPECT_EQ(with.back().text, "Zelvanについて(&A)...");

  const std::vector<SystemMenuItem> without = SystemMenuItems("");
  EXPECT_EQ(without.size(), with.size() - 2);
  for (const SystemMenuItem& item : without) {
    EXPECT_NE(item.command, 0u) << item.text;
    EXPECT_NE(item.command & 0xFFF0u, 16u) << item.text;
  }
}

TEST_F(DialogTest, ContextMenu_EndsWithTheOptionsAndAboutItemsAfterASeparator_AboutOpensTheBox) {
  Open();
  const std::unique_ptr<QMenu> menu = dlg_->CreateSystemMenu();
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_TRUE(actions[actions.size() - 3]->isSeparator());
  EXPECT_EQ(actions[actions.size() - 2]->text(), QString::fromUtf8("オプション(&O)..."));
  EXPECT_EQ(actions.back()->text(), QString::fromUtf8("Zelvanについて(&A)..."));

  actions.back()->trigger();
  EXPECT_EQ(aboutBoxes_, 1);
  EXPECT_TRUE(dlg_->isVisible());
}

TEST_F(DialogTest, RightClick_OnTheBackgroundOrALabel_OffersTheMenu_ButNotOnEditsOrButtons) {
  Open();
  QWidget* label = nullptr;
  for (QLabel* each : dlg_->findChildren<QLabel*>())
    if (each->text() == QStringLiteral("Output file path name  :")) label = each;
  ASSERT_NE(label, nullptr);
  struct Case {
    const char* name;
    QWidget* target;
    QPoint at;
    bool ours;
  };
  const Case cases[] = {
      {"background", dlg_.get(), QPoint(dlg_->width() - 4, dlg_->height() / 2), true},
      {"label", label, QPoint(2, 2), true},
      {"path edit", Edit(1002), QPoint(4, 4), false},
      {"Write button", Button(1000), QPoint(4, 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dlg_->childAt(c.target->mapTo(dlg_.get(), c.at)),
              c.target == dlg_.get() ? nullptr : c.target);
    QString last;
    ModalCloser closer([&](QWidget* window) {
      if (auto* menu = qobject_cast<QMenu*>(window)) last = menu->actions().back()->text();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, c.at, c.target->mapToGlobal(c.at));
    QApplication::sendEvent(c.target, &event);
    EXPECT_EQ(last == QString::fromUtf8("Zelvanについて(&A)..."), c.ours) << last.toStdString();
  }
  EXPECT_EQ(aboutBoxes_, 0);
}

TEST_F(DialogTest, AboutBoxOpenedTwice_ShowsAFreshBoxEachTime) {
  aboutBox_ = RunAboutBox;
  Open();
  std::vector<QStringList> texts;
  ModalCloser closer([&](QWidget* window) {
    QStringList shown{window->windowTitle()};
    for (const QLabel* label : window->findChildren<QLabel*>())
      if (!label->text().isEmpty()) shown << label->text();
    texts.push_back(shown);
  });
  dlg_->OnSysCommand(16, 0);
  ASSERT_EQ(closer.shown.size(), 1u);
  EXPECT_TRUE(closer.shown[0].window.isNull());  // gone once it was closed
  dlg_->OnSysCommand(16, 0);

  ASSERT_EQ(closer.shown.size(), 2u);
  EXPECT_TRUE(closer.shown[1].window.isNull());
  for (const ModalCloser::Shown& shown : closer.shown) {
    EXPECT_STREQ(shown.className, "zelvan::CAboutDlg");
    EXPECT_EQ(shown.modality, Qt::ApplicationModal);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(texts[0].value(0), QString::fromUtf8("Zelvan について"));
  EXPECT_TRUE(dlg_->isVisible());
}

}  // namespace
}  // namespace zelvan
