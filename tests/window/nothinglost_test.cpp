// Nothing the user changes or the window fails at goes by without a word:
// settings that cannot be saved or read, deny files that cannot be written,
// sources that are not chosen or hold no records.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "czelvandlg.h"
#include "otheruser.h"
#include "passreport.h"
#include "qtprinters.h"
#include "recordingboxes.h"
#include "scriptedchooser.h"
#include "settingsfolder.h"

namespace zelvan {
namespace {

const QString kApplication = QStringLiteral("Zelvan");
constexpr const char* kKeys[] = {"txtInPath", "txtInPath2", "txtInPath3", "txtInPath4",
                                 "txtInPath5"};
constexpr const char* kFileNames[] = {
    "delegated-afrinic-extended-latest", "delegated-apnic-extended-latest",
    "delegated-arin-extended-latest", "delegated-lacnic-extended-latest",
    "delegated-ripencc-extended-latest"};

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

void Chmod(const QString& path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

class NothingLostTest : public testing::Test {
 protected:
  void SetUp() override {
    // The other account must reach the test's folders, if not write to them.
    Chmod(settings_.path(), 0755);
    Chmod(data_.path(), 0755);
  }

  // The settings name a file with `bytes` for each slot that has some; the
  // others stay unchosen. The eight codes are stored, so opening writes nothing.
  void StoreSources(const std::vector<std::optional<QByteArray>>& sources) {
    QByteArray ini = "[Search]\n";
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (!sources[i]) continue;
      const QString path = data_.filePath(QString::fromLatin1(kFileNames[i]));
      WriteBytes(path, *sources[i]);
      ini += QByteArray(kKeys[i]) + '=' + path.toUtf8() + '\n';
    }
    const char* codes[] = {"CN", "KR", "KP", "RU", "ID", "IN", "GB", "US"};
    for (int n = 1; n <= 8; ++n)
      ini += "ccName" + QByteArray::number(n) + '=' + codes[n - 1] + '\n';
    settings_.WriteFile(kApplication, ini);
  }

  void Open() {
    dlg_.reset();
    store_ = std::make_unique<SettingsStore>(QString::fromLatin1(SettingsFolder::kOrganization),
                                             kApplication);
    dlg_ = std::make_unique<CZelvanDlg>(*store_, boxes_, chooser_);
    dlg_->show();
    dlg_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  }

  std::string Log() const { return dlg_->GetDlgItemText(1001); }
  QString SaveStatus() const {
    return dlg_->findChild<QLabel*>(QStringLiteral("saveStatus"))->toolTip();
  }
  void Click(int number) {
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg_->GetDlgItem(number)), Qt::LeftButton);
  }
  // Into code edit 1004 and out again: a save, changed or not.
  void FocusThroughACodeEdit() {
    QTest::mouseClick(dlg_->GetDlgItem(1004), Qt::LeftButton);
    QTest::mouseClick(dlg_->GetDlgItem(1002), Qt::LeftButton);
  }

  SettingsFolder settings_;
  QTemporaryDir data_;
  RecordingBoxes boxes_;
  ScriptedChooser chooser_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<CZelvanDlg> dlg_;
};

// A settings file or folder that cannot be written: one notice for all the
// saves that fail, and the status line under the log says why until a save
// goes well again.
TEST_F(NothingLostTest, UnwritableSettings_OneNoticeForEverySaveThatFails_AndTheStatusStaysInView) {
  struct Case {
    const char* name;
    bool folder;  // the folder is read-only, and holds no file yet
  };
  for (const Case c : {Case{"read-only file", false}, Case{"read-only folder", true}}) {
    SCOPED_TRACE(c.name);
    const QString file = settings_.File(kApplication);
    const QString folder = QFileInfo(file).absolutePath();
    QFile::remove(file);
    QDir().mkpath(folder);
    Chmod(folder, 0755);
    if (!c.folder) StoreSources({});
    Chmod(c.folder ? folder : file, c.folder ? 0555 : 0444);
    {
      AsAnotherUser nobody;
      Open();  // a read-only folder fails its first save here, for the default codes
      FocusThroughACodeEdit();
      QLineEdit* code = qobject_cast<QLineEdit*>(dlg_->GetDlgItem(1006));
      code->setText(QStringLiteral("JP"));
      FocusThroughACodeEdit();
      QTest::mouseClick(code, Qt::LeftButton);
      QTest::mouseClick(dlg_->GetDlgItem(1002), Qt::LeftButton);

      const std::string refused = (c.folder ? folder : file).toStdString() + ": Permission denied";
      EXPECT_EQ(Count(Log(), "設定を保存できません（" + refused + "）"), 1) << Log();
      EXPECT_EQ(SaveStatus().toStdString(), "設定を保存できません: " + refused);
      EXPECT_EQ(dlg_->countryCode(2), "JP");  // kept for this run
    }
    Chmod(c.folder ? folder : file, c.folder ? 0755 : 0644);
    FocusThroughACodeEdit();
    EXPECT_EQ(SaveStatus(), QString::fromUtf8("設定を保存しました。"));
    EXPECT_EQ(Count(Log(), "設定を保存できません"), 1);
    dlg_.reset();
  }
}

// A settings file that is no settings file is set aside whole, and the log
// names it and where it was kept; the next start finds the new file fine.
TEST_F(NothingLostTest, BrokenSettingsFile_IsKeptAsideUnderADatedName_WithANoticeNamingBoth) {
  static const char kJunk[] =
      "\x7f"
      "ELF\x02\x01\x01\x00\x00\x00\x00\xff\xfe[Search]\nccName1=JP\n";
  const QByteArray junk(kJunk, sizeof kJunk - 1);
  settings_.WriteFile(kApplication, junk);
  Open();
  const QString file = settings_.File(kApplication);
  const QStringList aside =
      QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("Zelvan.conf.broken-*")});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Zelvan\\.conf\\.broken-\\d{8}-\\d{6}$"))
                  .match(aside[0])
                  .hasMatch())
      << aside[0].toStdString();
  const QString kept = QFileInfo(file).absolutePath() + QLatin1Char('/') + aside[0];
  QFile copy(kept);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), junk);
  EXPECT_EQ(Log(), "設定ファイル " + file.toStdString() + " を設定として読めなかったため、" +
                       kept.toStdString() + " として残し、既定の設定で始めました。\r\n");
  EXPECT_EQ(qobject_cast<QLineEdit*>(dlg_->GetDlgItem(1004))->text(), QStringLiteral("CN"));

  Open();
  EXPECT_EQ(Log(), "");
}

// Five passes that each fail to open the same deny file for the same reason
// give one box, which names the file and the reason; the log counts the rest.
TEST_F(NothingLostTest, ReadOnlyOutputFolder_OneBoxPerWriteNamingTheFileAndTheReason) {
  StoreSources({"afrinic|CN|ipv4|102.0.0.0|1024|20200101|allocated\n",
                "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\n",
                "arin|US|ipv4|3.0.0.0|256|19880223|allocated\n",
                "lacnic|CN|ipv4|45.0.0.0|768|20140101|allocated\n",
                "ripencc|CN|ipv4|2.16.0.0|256|20100712|allocated\n"});
  Chmod(data_.path(), 0555);
  AsAnotherUser nobody;
  Open();
  for (int write = 1; write <= 2; ++write) {
    SCOPED_TRACE(write);
    boxes_.boxes.clear();
    Click(1000);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].caption, QString::fromUtf8("Put_motROMData 実行中"));
    EXPECT_EQ(boxes_.boxes[0].text, QString::fromUtf8("ファイルオープンに失敗しました\n\n") +
                                        data_.path() +
                                        QStringLiteral("/_CN.deny: Permission denied"));
    EXPECT_EQ(boxes_.boxes[0].owner, dlg_.get());
    EXPECT_EQ(Count(Log(), "同じ失敗のメッセージ 4 件は、表示を省きました。\r\n"), write);
  }
  EXPECT_FALSE(QFile::exists(data_.filePath(QStringLiteral("_CN.deny"))));
}

// Slots with no file are passed over, each with its line, and nothing is
// written where the program happens to run; sources that hold no record say
// so. None of it is a failure box.
TEST_F(NothingLostTest, UnchosenSlotsAndSourcesWithoutRecords_EachGetTheirLineInTheLog) {
  QTemporaryDir workingFolder;
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
  static const char kPicture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR|ipv4|";
  StoreSources({std::nullopt, "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\n", std::nullopt,
                QByteArray(kPicture, sizeof kPicture - 1), QByteArray()});
  Open();
  Click(1000);
  QDir::setCurrent(before);

  const std::string log = Log();
  const auto path = [&](int slot) {
    return data_.filePath(QString::fromLatin1(kFileNames[slot - 1])).toStdString();
  };
  for (const std::string& line :
       {SkippedSlotNotice(kFileNames[0]), SkippedSlotNotice(kFileNames[2]),
        NoRecordsNotice(path(4)), NoRecordsNotice(path(5))})
    EXPECT_EQ(Count(log, line + "\r\n"), 1) << line << "\nin\n" << log;
  EXPECT_EQ(Count(log, " 地域の Deny from を、"), 3);  // slots 2, 4 and 5 reported
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(QDir(workingFolder.path()).isEmpty());
  QFile deny(data_.filePath(QStringLiteral("_CN.deny")));
  ASSERT_TRUE(deny.open(QIODevice::ReadOnly));
  EXPECT_EQ(deny.readAll(),
            QByteArray("    Deny from 1.0.1.0/24\n#  Sum is 256\n#  Sum is 256\n#  Sum is 256\n"));
}

}  // namespace
}  // namespace zelvan
