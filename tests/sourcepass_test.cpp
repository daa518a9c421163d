#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "denylist.h"
#include "filesizelimit.h"
#include "passreport.h"
#include "recordingtoolkit.h"
#include "resource.h"
#include "showndenylist.h"
#include "sourceslot.h"
#include "sumcheck.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::CheckSumLines;
using testing::Exists;
using testing::FileSizeLimit;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::SumCheck;
using testing::TempDir;
using testing::WriteFile;

// The report of an IPv4 pass; its wording is checked once, in the report's own test.
std::string Report(const std::string& code, const std::string& path, long long sum,
                   int skipped = 0) {
  PassFacts facts;
  facts.code = code;
  facts.path = path;
  facts.nSum = sum;
  facts.skippedIpv4 = skipped;
  return PassReport(facts);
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
  ShownDenyList denyList{slots, toolkit};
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
    long long sum;
    const char* lines;
  };
  const Case cases[] = {
      {"apnic|CN|ipv4|1.0.0.1|1|x", 1, "    Deny from 1.0.0.1/32\n"},
      {"apnic|CN|ipv4|1.0.0.0|16777216|x", 16777216, "    Deny from 1.0.0.0/8\n"},
      {"apnic|CN|ipv4|36.128.0.0|16777216|x", 16777216,
       "    Deny from 36.128.0.0/9\n    Deny from 37.0.0.0/9\n"},
      {"apnic|CN|ipv4|1.0.4.0|1024|x", 1024, "    Deny from 1.0.4.0/22\n"},
      {"apnic|CN|ipv4|1.0.0.0|768|x", 768, "    Deny from 1.0.0.0/23\n    Deny from 1.0.2.0/24\n"},
      {"apnic|CN|ipv4|1.0.0.128|256|x", 256,
       "    Deny from 1.0.0.128/25\n    Deny from 1.0.1.0/25\n"},
      {"apnic|CN|ipv4|223.255.255.0|256|x", 256, "    Deny from 223.255.255.0/24\n"},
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
      "apnic|CN|ipv4|1.0.1|256|x",
      "apnic|CN|ipv4|1.0.1.256|256|x",
      "apnic|CN|ipv4|1.0.1.0 |256|x",
      "apnic|CN|ipv4||256|x",
      "apnic|CN|ipv4|1.0.1.0|0|x",
      "apnic|CN|ipv4|1.0.1.0|-256|x",
      "apnic|CN|ipv4|1.0.1.0|many|x",
      "apnic|CN|ipv4|255.255.255.0|512|x",
      "apnic|CN|ipv4|1.0.1.0",
      "apnic|CN|ipv4|",
      "apnic|CN|ipv4|\"1.0.1.0|256\"|x",
      // Counts past 2^31 once read as 2147483647 and wrote wrong blocks.
      "apnic|CN|ipv4|1.0.0.0|4294967296|x",
      "apnic|CN|ipv4|1.0.0.0|18446744073709551872|x",
      "apnic|CN|ipv4|1.0.1.0|1e3|x",
      "apnic|CN|ipv4|1.0.1.0|256abc|x",
      "apnic|CN|ipv4|1.0.1.0|+256|x",
      "apnic|CN|ipv4|1.0.1.0|2 56|x",
      "apnic|CN|ipv4|1.0.1.0||x",
      // Ranges that no registry delegates: wider than a /8, or special.
      "apnic|CN|ipv4|128.0.0.0|2147483648|x",
      "apnic|CN|ipv4|0.0.0.0|4294967296|x",
      "apnic|CN|ipv4|255.255.255.0|256|x",
      "apnic|CN|ipv4|10.0.0.0|256|x",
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
  // No record holds more than a /8, so each slot sums 2^31 - 1 over many.
  std::vector<std::string> first(127, "r|CN|ipv4|1.0.0.0|16777216|x");
  first.push_back("r|CN|ipv4|2.0.0.0|16777215|x");
  std::vector<std::string> second(127, "r|CN|ipv4|128.0.0.0|16777216|x");
  second.push_back("r|CN|ipv4|129.0.0.0|16777215|x");
  SetSource(1, dir.path(), first);
  SetSource(2, dir.path(), second);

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
  WriteFile(dir / "_CN.deny", "#  Sum is 0\n");

  {
    const FileSizeLimit limit(12);
    denyList.SourcePass(1, "CN");
  }

  EXPECT_EQ(ReadFile(dir / "_CN.deny"), "#  Sum is 0\n");
  EXPECT_EQ(denyList.nSum(), 0);
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, "ファイル書き込みに失敗しました");
  EXPECT_EQ(toolkit.boxes[0].caption, "Put_motROMData 実行中");
  EXPECT_EQ(Log(), "");
}

TEST_F(SourcePassTest, WriteStoppedPartWay_LeavesOnlyWholeLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i)
    lines.push_back("r|CN|ipv4|41." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                    ".0|256|x");
  SetSource(1, dir.path(), lines);
  const std::string before = "    Deny from 8.0.0.0/24\n";
  WriteFile(dir / "_CN.deny", before);
  // The file may not grow past 300 kB: the second chunk is stored only in part.
  {
    const FileSizeLimit limit(300000);
    denyList.SourcePass(1, "CN");
  }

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

TEST_F(SourcePassTest, FailedPassInTheMiddle_LeavesSumsThatCountExactlyWhatStayed) {
  // Slot 2 needs two chunks; only its first fits under the limit.
  std::vector<std::string> many;
  for (int i = 0; i < 20000; ++i)
    many.push_back("r|CN|ipv4|41." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                   ".0|256|x");
  for (int slot = 1; slot <= kSlotCount; ++slot)
    SetSource(slot, dir.path(), {"r|CN|ipv4|" + std::to_string(slot) + ".0.0.0|1024|x"});
  SetSource(2, dir.path(), many);

  {
    const FileSizeLimit limit(300000);
    denyList.WriteCommand("CN");
  }

  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, "ファイル書き込みに失敗しました");
  const std::string content = ReadFile(dir / "_CN.deny");
  const SumCheck check = CheckSumLines(content);
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.sumLines, 4);
  EXPECT_EQ(denyList.nSum(), check.lastSum);
}

TEST_F(SourcePassTest, DenyFileThatIsNoRegularFile_IsAnOpenFailureAndNeverWaits) {
  SetSource(1, dir.path(), {"r|CN|ipv4|1.0.0.0|256|x"});
  const std::string deny = dir / "_CN.deny";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  int reader = -1;
  const Case cases[] = {
      {"FifoWithoutReader", [&] { ASSERT_EQ(::mkfifo(deny.c_str(), 0600), 0); }},
      {"FifoWithReader",
       [&] {
         ASSERT_EQ(::mkfifo(deny.c_str(), 0600), 0);
         reader = ::open(deny.c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(reader, 0);
       }},
      {"Device", [&] { std::filesystem::create_symlink("/dev/full", deny); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(deny);
    c.make();
    toolkit.boxes.clear();

    denyList.SourcePass(1, "CN");

    ASSERT_EQ(toolkit.boxes.size(), 1u) << c.name;
    EXPECT_EQ(toolkit.boxes[0].text, "ファイルオープンに失敗しました") << c.name;
    if (reader >= 0) {
      char byte;
      EXPECT_LE(::read(reader, &byte, 1), 0) << c.name;
      ::close(reader);
      reader = -1;
    }
  }
}

TEST_F(SourcePassTest, CodeThatCouldLeaveTheFolder_IsRefusedWithABoxAndWritesNothing) {
  std::filesystem::create_directories(dir / "data/_CN");
  std::filesystem::create_directories(dir / "outside");
  SetSource(1, dir / "data", {"r|CN/../../outside/pwn|ipv4|1.0.0.0|256|x"});
  for (const std::string& code :
       {std::string("CN/../../outside/pwn"), std::string("/etc/x"), std::string("C\0N", 3)}) {
    toolkit.boxes.clear();
    toolkit.calls.clear();

    denyList.WriteCommand(code);

    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].caption, "Put_motROMData 実行中");
    EXPECT_EQ(toolkit.boxes[0].owner, BoxOwner::kDialog);
    EXPECT_EQ(toolkit.boxes[0].text, RefusedCodeText(code));
    EXPECT_EQ(toolkit.calls, std::vector<std::string>{"MessageBox Put_motROMData 実行中"});
  }
  EXPECT_NE(RefusedCodeText("CN/x").find("CN/x"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.path()),
                          std::filesystem::recursive_directory_iterator()),
            4);  // data, data/_CN, the source and outside
}

// Passes with other families, forms and merging than the window's.
class SourcePassOptionsTest : public SourcePassTest {
 protected:
  // One Write-like pass over slot 1 holding `lines`, with the options; the deny file.
  std::string PassOver(const std::vector<std::string>& lines, PassOptions options) {
    TempDir folder;
    SetSource(1, folder.path(), lines);
    slots[1].nBuff = 0;
    toolkit.items[kItemLog].clear();
    ShownDenyList list(slots, toolkit, options);
    list.SourcePass(1, "CN");
    return ReadFile(folder / "_CN.deny");
  }

  static PassOptions Family6() {
    PassOptions options;
    options.family = Family::kIpv6;
    return options;
  }
};

TEST_F(SourcePassOptionsTest, Ipv6Records_AreWrittenCanonicallyAndSummedWithoutOverflow) {
  // 4096 blocks of a /12, the widest a registry holds, are 2^128 addresses.
  std::vector<std::string> records{"r|CN|ipv6|2400:DB8:0:0:0:0:0:0|32|x"};
  std::string lines = "    Deny from 2400:db8::/32\n";
  for (int i = 0; i < 4096; ++i) {
    records.push_back("r|CN|ipv6|2600::|12|x");
    lines += "    Deny from 2600::/12\n";
  }
  records.insert(records.end(), {"r|CN|ipv6|2400:0db8:0000:0001::|64|x", "r|CN|ipv4|1.0.0.0|256|x",
                                 "r|KR|ipv6|2400:db9::|32|x"});
  lines += "    Deny from 2400:db8:0:1::/64\n";

  const std::string deny = PassOver(records, Family6());

  EXPECT_EQ(deny, lines + "#  IPv6 sum is 340282367000166625996085689099021713408\n");
  EXPECT_NE(
      Log().find("IPv6 では、340282367000166625996085689099021713408 個のアドレスを拒否できる。"),
      std::string::npos);
  EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(SourcePassOptionsTest, InvalidIpv6Records_AreSkippedAndCounted) {
  const char* bad[] = {
      "r|CN|ipv6|2400:db8:c000::|32|x",  // a bit set past the prefix
      "r|CN|ipv6|2400:db8::|129|x",
      "r|CN|ipv6|2400:db8::|064|x",
      "r|CN|ipv6|2400:db8::|-1|x",
      "r|CN|ipv6|2400:db8::||x",
      "r|CN|ipv6|2400:db8::|3 2|x",
      "r|CN|ipv6|2400:db8::g|32|x",
      "r|CN|ipv6|2400:db8::%eth0|32|x",
      "r|CN|ipv6|[2400:db8::]|32|x",
      "r|CN|ipv6|2400:db8:::|32|x",
      "r|CN|ipv6|1.0.0.0|32|x",
      "r|CN|ipv6|2400:db8::",
      // Blocks that no registry delegates: wider than a /12, or special.
      "r|CN|ipv6|::|0|x",
      "r|CN|ipv6|2400::|11|x",
      "r|CN|ipv6|2001:db8::|32|x",
  };
  for (const char* record : bad) {
    const std::string deny = PassOver({"r|CN|ipv6|2400:db8::|32|x", record}, Family6());

    EXPECT_EQ(deny, "    Deny from 2400:db8::/32\n#  IPv6 sum is 79228162514264337593543950336\n")
        << record;
    EXPECT_NE(Log().find("不正な ipv6 レコード 1 件を飛ばしました。"), std::string::npos) << record;
  }
}

TEST_F(SourcePassOptionsTest, BothFamilies_KeepTheFileOrderThenBothSumLines) {
  PassOptions options;
  options.family = Family::kBoth;
  options.form = LineForm::kNginx;

  const std::string deny =
      PassOver({"r|CN|ipv6|2400:db8::|32|x", "r|CN|ipv4|1.0.0.0|768|x", "r|CN|asn|1|1|x",
                "r|CN|ipv6|2400:db9::|48|x", "r|CN|ipv4|9.0.0.0|1|x"},
               options);

  EXPECT_EQ(deny,
            "deny 2400:db8::/32;\ndeny 1.0.0.0/23;\ndeny 1.0.2.0/24;\ndeny 2400:db9::/48;\n"
            "deny 9.0.0.0/32;\n#  Sum is 769\n#  IPv6 sum is 79229371440083952222718656512\n");
}

TEST_F(SourcePassOptionsTest, Merge_GivesTheFewestBlocksOfTheUnionInAscendingOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> records;
    const char* lines;
  };
  const Case cases[] = {
      {"Touching",
       {"r|CN|ipv4|1.0.1.0|256|x", "r|CN|ipv4|1.0.0.0|256|x"},
       "1.0.0.0/23\n#  Sum is 512\n"},
      {"Overlapping",
       {"r|CN|ipv4|1.0.0.0|512|x", "r|CN|ipv4|1.0.1.0|512|x"},
       "1.0.0.0/23\n1.0.2.0/24\n#  Sum is 768\n"},
      {"Nested",
       {"r|CN|ipv4|1.0.0.0|1024|x", "r|CN|ipv4|1.0.1.0|256|x"},
       "1.0.0.0/22\n#  Sum is 1024\n"},
      {"Distant",
       {"r|CN|ipv4|9.0.0.0|256|x", "r|CN|ipv4|1.0.0.0|256|x"},
       "1.0.0.0/24\n9.0.0.0/24\n#  Sum is 512\n"},
      {"Ipv6TouchingAndNested",
       {"r|CN|ipv6|2400:db8:8000::|33|x", "r|CN|ipv6|2400:db8::|33|x",
        "r|CN|ipv6|2400:db8:1::|48|x"},
       "2400:db8::/32\n#  IPv6 sum is 79228162514264337593543950336\n"},
      {"Ipv6Distant",
       {"r|CN|ipv6|2400:db9::|32|x", "r|CN|ipv6|2400:db8::|48|x"},
       "2400:db8::/48\n2400:db9::/32\n#  IPv6 sum is 79229371440083952222718656512\n"},
  };
  for (const Case& c : cases) {
    PassOptions options;
    options.family = std::string(c.name).rfind("Ipv6", 0) == 0 ? Family::kIpv6 : Family::kIpv4;
    options.form = LineForm::kCidr;
    options.merge = true;

    EXPECT_EQ(PassOver(c.records, options), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace zelvan
