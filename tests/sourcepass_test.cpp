#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "denylist.h"
#include "recordingtoolkit.h"
#include "resource.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

std::string Report(const std::string& code, const std::string& path, long long sum,
                   int skipped = 0) {
  std::string report = code + " 地域の Deny from を、\r\n" + path +
                       "\r\nに保存されました。これで、" + std::to_string(sum) +
                       " 個のマシンを拒否できる。\r\n";
  if (skipped > 0)
    report += "不正な ipv4 レコード " + std::to_string(skipped) + " 件を飛ばしました。\r\n";
  return report + "\r\n";
}

class SourcePassTest : public ::testing::Test {
 protected:
  // Gives slot n a file in `folder` with the given lines (each ended by LF).
  std::string SetSource(int slot, const std::string& folder,
                        const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
      bytes += line + "\n";
    std::filesystem::create_directories(folder);
    slots[slot].path = folder + "/" + SlotInfoOf(slot).fileName;
    WriteFile(slots[slot].path, bytes);
    return slots[slot].path;
  }

  std::string Log() { return toolkit.items[kItemLog]; }

  TempDir dir;
  RecordingToolkit toolkit;
  SourceSlots slots;
  DenyList denyList{slots, toolkit};
};

TEST_F(SourcePassTest, ApnicRecord_WritesItsDenyLineSumLineAndReport) {
  SetSource(1, dir.path(),
            {"2|apnic|20261231|1|19830101|20261230|+1000", "apnic|*|ipv4|*|1|summary",
             "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated"});

  denyList.SourcePass(1, "CN");

  const std::string deny = dir / "_CN.deny";
  EXPECT_EQ(ReadFile(deny), "    Deny from 1.0.1.0/24\n#  Sum is 256\n");
  EXPECT_EQ(toolkit.items[kItemOutPath], deny);
  EXPECT_EQ(denyList.txtOutPath(), deny);
  EXPECT_EQ(Log(), Report("CN", deny, 256));
  EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(SourcePassTest, Records_AreDeniedExactlyByTheirCidrCover) {
  struct Case {
    const char* record;
    int sum;
    const char* lines;
  };
  const Case cases[] = {
      {"apnic|CN|ipv4|1.0.0.1|1|x", 1, "    Deny from 1.0.0.1/32\n"},
      {"apnic|CN|ipv4|1.0.4.0|1024|x", 1024, "    Deny from 1.0.4.0/22\n"},
      {"apnic|CN|ipv4|1.0.0.0|768|x", 768, "    Deny from 1.0.0.0/23\n    Deny from 1.0.2.0/24\n"},
      {"apnic|CN|ipv4|1.0.0.128|256|x", 256,
       "    Deny from 1.0.0.128/25\n    Deny from 1.0.1.0/25\n"},
      {"apnic|CN|ipv4|255.255.255.0|256|x", 256, "    Deny from 255.255.255.0/24\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    SetSource(1, folder.path(), {c.record});
    slots[1].nBuff = 0;

    denyList.SourcePass(1, "CN");

    EXPECT_EQ(ReadFile(folder / "_CN.deny"),
              std::string(c.lines) + "#  Sum is " + std::to_string(c.sum) + "\n")
        << c.record;
  }
}

TEST_F(SourcePassTest, InvalidRecords_AreSkippedAndCounted) {
  const char* bad[] = {
      "apnic|CN|ipv4|1.0.1|256|x",       "apnic|CN|ipv4|1.0.1.256|256|x",
      "apnic|CN|ipv4|1.0.1.0 |256|x",    "apnic|CN|ipv4||256|x",
      "apnic|CN|ipv4|1.0.1.0|0|x",       "apnic|CN|ipv4|1.0.1.0|-256|x",
      "apnic|CN|ipv4|1.0.1.0|many|x",    "apnic|CN|ipv4|255.255.255.0|512|x",
      "apnic|CN|ipv4|1.0.1.0",           "apnic|CN|ipv4|",
      "apnic|CN|ipv4|\"1.0.1.0|256\"|x",
  };
  for (const char* record : bad) {
    TempDir folder;
    // A valid record first: a short line must not reuse its fields.
    SetSource(1, folder.path(), {"apnic|CN|ipv4|9.9.9.0|256|x", record});
    slots[1].nBuff = 0;
    toolkit.items[kItemLog].clear();

    denyList.SourcePass(1, "CN");

    const std::string deny = folder / "_CN.deny";
    EXPECT_EQ(ReadFile(deny), "    Deny from 9.9.9.0/24\n#  Sum is 256\n") << record;
    EXPECT_EQ(Log(), Report("CN", deny, 256, 1)) << record;
  }
}

TEST_F(SourcePassTest, Selection_FollowsThePatternAnywhereInTheLineText) {
  const std::string path = dir / "source";
  slots[1].path = path;
  // The pattern behind a lone CR is not part of that line's text.
  WriteFile(path,
            "apnic|XX|ipv4|2.0.0.0|256|note|CN|ipv4|\n"
            "apnic|ZZ|ipv4|3.0.0.0|256\r|CN|ipv4|4.0.0.0|256\n"
            "apnic|cn|ipv4|5.0.0.0|256|x\n"
            "apnic|CN|ipv6|2001:db8::|32|x\r\n"
            "apnic|CN|asn|64512|1|x\r\n"
            "apnic|CN|ipv4|6.0.0.0|512|x\r\n");

  denyList.SourcePass(1, "CN");

  EXPECT_EQ(ReadFile(dir / "_CN.deny"),
            "    Deny from 2.0.0.0/24\n    Deny from 6.0.0.0/23\n#  Sum is 768\n");
}

TEST_F(SourcePassTest, LowerCaseCode_SelectsNothingButStillSumsAndReports) {
  SetSource(1, dir.path(), {"apnic|CN|ipv4|1.0.1.0|256|x"});

  denyList.SourcePass(1, "cn");

  EXPECT_EQ(ReadFile(dir / "_cn.deny"), "#  Sum is 0\n");
  EXPECT_EQ(Log(), Report("cn", dir / "_cn.deny", 0));
}

TEST_F(SourcePassTest, EmptyCode_SelectsRecordsWithoutCountry) {
  SetSource(1, dir.path(),
            {"afrinic|ZA|ipv4|41.0.0.0|65536|x", "afrinic||ipv4|102.120.0.0|8192||available|"});

  denyList.SourcePass(1, "");

  EXPECT_EQ(ReadFile(dir / "_.deny"), "    Deny from 102.120.0.0/19\n#  Sum is 8192\n");
}

TEST_F(SourcePassTest, WriteCommand_RunsTheFiveSlotsWithARunningSumAndAppendsAgain) {
  for (int slot = 1; slot <= kSlotCount; ++slot)
    SetSource(slot, dir.path(), {"r|CN|ipv4|" + std::to_string(slot) + ".0.0.0|256|x"});
  toolkit.items[kItemLog] = "typed by the user\r\n";

  denyList.WriteCommand("CN");
  denyList.WriteCommand("CN");

  std::string once;
  std::string reports;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    once += "    Deny from " + std::to_string(slot) + ".0.0.0/24\n#  Sum is " +
            std::to_string(256 * slot) + "\n";
    reports += Report("CN", dir / "_CN.deny", 256 * slot);
  }
  EXPECT_EQ(ReadFile(dir / "_CN.deny"), once + once);
  EXPECT_EQ(Log(), "typed by the user\r\n" + reports + reports);
  EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(SourcePassTest, SourcesInOtherFolders_GetTheirOwnDenyFilesWhileTheSumRunsOn) {
  SetSource(1, dir / "a", {"r|CN|ipv4|1.0.0.0|256|x"});
  SetSource(2, dir / "b", {"r|CN|ipv4|2.0.0.0|512|x"});

  denyList.SourcePass(1, "CN");
  denyList.SourcePass(2, "CN");

  EXPECT_EQ(ReadFile(dir / "a/_CN.deny"), "    Deny from 1.0.0.0/24\n#  Sum is 256\n");
  EXPECT_EQ(ReadFile(dir / "b/_CN.deny"), "    Deny from 2.0.0.0/23\n#  Sum is 768\n");
  EXPECT_EQ(toolkit.items[kItemOutPath], dir / "b/_CN.deny");
}

TEST_F(SourcePassTest, OnlySlotOne_ResetsTheSum) {
  SetSource(2, dir.path(), {"r|CN|ipv4|2.0.0.0|256|x"});

  denyList.SourcePass(2, "CN");
  denyList.SourcePass(2, "CN");

  EXPECT_EQ(denyList.nSum(), 512);
  EXPECT_EQ(ReadFile(dir / "_CN.deny"),
            "    Deny from 2.0.0.0/24\n#  Sum is 256\n    Deny from 2.0.0.0/24\n#  Sum is 512\n");
}

TEST_F(SourcePassTest, LoadedSlot_IsNotReloadedWhenItsFileChanges) {
  const std::string path = SetSource(1, dir.path(), {"r|CN|ipv4|1.0.0.0|256|x"});
  denyList.SourcePass(1, "CN");
  WriteFile(path, "r|CN|ipv4|7.0.0.0|256|x\n");

  denyList.SourcePass(1, "CN");

  EXPECT_EQ(ReadFile(dir / "_CN.deny"),
            "    Deny from 1.0.0.0/24\n#  Sum is 256\n    Deny from 1.0.0.0/24\n#  Sum is 256\n");
}

TEST_F(SourcePassTest, SumBeyondThirtyTwoBits_IsReportedWhole) {
  SetSource(1, dir.path(), {"r|CN|ipv4|0.0.0.0|2147483647|x"});
  SetSource(2, dir.path(), {"r|CN|ipv4|128.0.0.0|2147483647|x"});

  denyList.SourcePass(1, "CN");
  denyList.SourcePass(2, "CN");

  EXPECT_EQ(denyList.nSum(), 4294967294);
  const std::string deny = ReadFile(dir / "_CN.deny");
  EXPECT_EQ(deny.substr(deny.size() - 21), "#  Sum is 4294967294\n");
  EXPECT_NE(Log().find(Report("CN", dir / "_CN.deny", 4294967294)), std::string::npos);
}

TEST_F(SourcePassTest, LongCodeAndDeepFolder_NeedNoFixedBuffers) {
  std::string folder = dir.path();
  while (folder.size() < 1500)
    folder += "/" + std::string(60, 'd');
  const std::string code(40, 'Q');
  SetSource(1, folder, {"r|" + code + "|ipv4|1.0.0.0|256|x"});

  denyList.SourcePass(1, code);

  const std::string deny = folder + "/_" + code + ".deny";
  EXPECT_EQ(ReadFile(deny), "    Deny from 1.0.0.0/24\n#  Sum is 256\n");
  EXPECT_EQ(Log(), Report(code, deny, 256));
}

TEST_F(SourcePassTest, MissingSource_WritesOnlyTheSumLineAndReports) {
  slots[1].path = dir / "delegated-afrinic-extended-latest";

  denyList.SourcePass(1, "CN");

  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, slots[1].path + "\r\n\r\nI failed in file opening.");
  EXPECT_EQ(toolkit.boxes[0].caption, "file_read");
  EXPECT_EQ(slots[1].nBuff, 0);
  EXPECT_EQ(ReadFile(dir / "_CN.deny"), "#  Sum is 0\n");
  EXPECT_EQ(Log(), Report("CN", dir / "_CN.deny", 0));
}

TEST_F(SourcePassTest, DenyFileThatCannotBeOpened_ShowsTheBoxAndTheNextPassStillRuns) {
  SetSource(1, dir / "a", {"r|CN|ipv4|1.0.0.0|256|x"});
  SetSource(2, dir / "b", {"r|CN|ipv4|2.0.0.0|256|x"});
  std::filesystem::create_directory(dir / "a/_CN.deny");
  toolkit.items[kItemLog] = "before";

  denyList.SourcePass(1, "CN");

  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, "ファイルオープンに失敗しました");
  EXPECT_EQ(toolkit.boxes[0].caption, "Put_motROMData 実行中");
  EXPECT_EQ(toolkit.boxes[0].owner, BoxOwner::kDialog);
  EXPECT_EQ(toolkit.items[kItemOutPath], dir / "a/_CN.deny");
  EXPECT_EQ(Log(), "before");
  EXPECT_EQ(denyList.nSum(), 0);

  denyList.SourcePass(2, "CN");

  EXPECT_EQ(ReadFile(dir / "b/_CN.deny"), "    Deny from 2.0.0.0/24\n#  Sum is 256\n");
  EXPECT_EQ(Log(), "before" + Report("CN", dir / "b/_CN.deny", 256));
}

TEST_F(SourcePassTest, DenyFileLockedByAnotherCopy_IsNotTouched) {
  SetSource(1, dir.path(), {"r|CN|ipv4|1.0.0.0|256|x"});
  WriteFile(dir / "_CN.deny", "    Deny from 8.0.0.0/24\n");
  const int other = ::open((dir / "_CN.deny").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  denyList.SourcePass(1, "CN");
  ::close(other);

  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, "ファイルオープンに失敗しました");
  EXPECT_EQ(ReadFile(dir / "_CN.deny"), "    Deny from 8.0.0.0/24\n");
  EXPECT_EQ(Log(), "");
}

TEST_F(SourcePassTest, FailedWrite_ShowsTheBoxAndNoReport) {
  SetSource(1, dir.path(), {"r|CN|ipv4|1.0.0.0|256|x"});
  std::filesystem::create_symlink("/dev/full", dir / "_CN.deny");

  denyList.SourcePass(1, "CN");

  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, "ファイル書き込みに失敗しました");
  EXPECT_EQ(toolkit.boxes[0].caption, "Put_motROMData 実行中");
  EXPECT_EQ(Log(), "");
}

TEST_F(SourcePassTest, WriteStoppedPartWay_LeavesOnlyWholeLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i)
    lines.push_back("r|CN|ipv4|10." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                    ".0|256|x");
  SetSource(1, dir.path(), lines);
  const std::string before = "    Deny from 8.0.0.0/24\n";
  WriteFile(dir / "_CN.deny", before);
  // The file may not grow past 300 kB: the second chunk is stored only in part.
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit oldLimit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  rlimit limit = oldLimit;
  limit.rlim_cur = 300000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

  denyList.SourcePass(1, "CN");

  ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  ::sigaction(SIGXFSZ, &old, nullptr);
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, "ファイル書き込みに失敗しました");
  const std::string content = ReadFile(dir / "_CN.deny");
  ASSERT_GT(content.size(), before.size());
  EXPECT_LT(content.size(), 300000u);
  EXPECT_EQ(content.back(), '\n');
  EXPECT_EQ(content.compare(0, before.size(), before), 0);
  EXPECT_EQ(content.find("#  Sum"), std::string::npos);
  EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace zelvan
