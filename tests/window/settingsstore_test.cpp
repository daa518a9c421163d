#include "settingsstore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "qtprinters.h"
#include "settingsfolder.h"

namespace zelvan {
namespace {

const QString kApplication = QStringLiteral("Zelvan");

SettingsStore OpenStore() {
  return SettingsStore(QString::fromLatin1(SettingsFolder::kOrganization), kApplication);
}

TEST(SettingsStore, LivesInTheOrganizationFolder_AndKeepsEveryWriteAtOnce) {
  SettingsFolder folder;
  SettingsStore store = OpenStore();
  EXPECT_EQ(store.fileName(), folder.path() + QStringLiteral("/nollwick/Zelvan.conf"));
  EXPECT_EQ(store.StartupNotice(), "");

  store.WriteProfileString("Search", "txtInPath4", "/data/ｄｅｌｅｇａｔｅｄ, lacnic");
  // Read back by another reader while the store is still open.
  EXPECT_EQ(folder.Value(kApplication, QStringLiteral("Search/txtInPath4")),
            QString::fromUtf8("/data/ｄｅｌｅｇａｔｅｄ, lacnic"));
}

TEST(SettingsStore, Texts_ComeBackAtTheNextStartExactlyAsWritten) {
  SettingsFolder folder;
  const char* texts[] = {" cn ", "CN,KR", "", "a;b#c", "日本", "=x", "\"q\"", "back\\slash", "@x"};
  {
    SettingsStore store = OpenStore();
    int n = 0;
    for (const char* text : texts)
      store.WriteProfileString("Search", ("ccName" + std::to_string(++n)).c_str(), text);
  }
  const SettingsStore store = OpenStore();
  int n = 0;
  for (const char* text : texts)
    EXPECT_EQ(store.GetProfileString("Search", ("ccName" + std::to_string(++n)).c_str()), text);
}

TEST(SettingsStore, AbsentEntry_ReadsAsEmptyText_AHandWrittenListAsOneText) {
  SettingsFolder folder;
  folder.WriteFile(kApplication, "[Search]\nccName2=CN,KR\nccName3=\n");
  const SettingsStore store = OpenStore();
  EXPECT_EQ(store.GetProfileString("Search", "ccName2"), "CN,KR");
  EXPECT_EQ(store.GetProfileString("Search", "ccName3"), "");
  EXPECT_EQ(store.GetProfileString("Search", "ccName4"), "");
  EXPECT_EQ(store.GetProfileString("Other", "ccName2"), "");
}

TEST(SettingsStore, UnreadableOrUnparsableFile_CountsAsAbsent_AndIsKeptAside) {
  struct Case {
    const char* name;
    QByteArray content;
    bool folderInstead;
  };
  const Case cases[] = {
      {"a section that is never closed", "[Search\nccName1=JP\n", false},
      {"binary junk that QSettings would read", QByteArray("\x01\x02\0\xff=\n[Search]\n", 12),
       false},
      {"a line that is no entry", "[Search]\nccName1=JP\nrubbish\n", false},
      {"a folder where the file belongs", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFolder folder;
    const QString file = folder.File(kApplication);
    if (c.folderInstead) {
      ASSERT_TRUE(QDir().mkpath(file));
    } else {
      folder.WriteFile(kApplication, c.content);
    }
    SettingsStore store = OpenStore();
    EXPECT_EQ(store.GetProfileString("Search", "ccName1"), "");
    store.WriteProfileString("Search", "ccName2", "KR");

    EXPECT_EQ(folder.Keys(kApplication), QStringList{QStringLiteral("Search/ccName2")});
    const QStringList asides = QDir(QFileInfo(file).absolutePath())
                                   .entryList({QStringLiteral("Zelvan.conf.broken-*")},
                                              QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_EQ(asides.size(), 1);
    const QString aside = QFileInfo(file).absolutePath() + QLatin1Char('/') + asides[0];
    EXPECT_EQ(store.StartupNotice(), "設定ファイル " + file.toStdString() +
                                         " を設定として読めなかったため、" + aside.toStdString() +
                                         " として残し、既定の設定で始めました。\r\n");
    if (c.folderInstead) {
      EXPECT_TRUE(QFileInfo(aside).isDir());
    } else {
      QFile kept(aside);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), c.content);
    }
  }
}

TEST(SettingsStore, ReadsAsSettings_TakesOnlyTheLinesOfASettingsFile) {
  struct Case {
    QByteArray bytes;
    bool reads;
  };
  const Case cases[] = {
      {"", true},
      {"[Search]\nccName1=CN\n\n; a comment\n# another\n  ccName2 = KR  \n", true},
      {"[Search]\r\nccName1=日本\r\n", true},
      {"[Search]\nccName1=CN\nno entry\n", false},
      {"=value\n", false},
      {QByteArray("[Search]\nccName1=C\0N\n", 20), false},
      {"[Search]\nccName1=\xff\xfe\n", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadsAsSettings(c.bytes), c.reads) << c.bytes.toStdString();
}

}  // namespace
}  // namespace zelvan
