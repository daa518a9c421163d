#include "recordowner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "denylist.h"
#include "findpattern.h"
#include "recordingtoolkit.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::PointSlotsAt;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

TEST(RecordOwnerTest, LineHoldingBarCodeBarType_IsTheCodesRecord) {
  struct Case {
    const char* text;
    const char* code;
    Family family;
    Owned owned;
  };
  const Case cases[] = {
      {"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated", "CN", Family::kIpv4, Owned::kIpv4},
      {"apnic|CN|ipv4|1.0.1.0|256", "cn", Family::kIpv4, Owned::kNot},
      {"apnic|CN|ipv4|1.0.1.0|256", "CN", Family::kIpv6, Owned::kNot},
      {"apnic|CN|ipv6|2001:db8::|32", "CN", Family::kBoth, Owned::kIpv6},
      // Anywhere in the line, as the window has always selected.
      {"apnic|JP|ipv4|1.0.16.0|4096|x|CN|ipv4|", "CN", Family::kIpv4, Owned::kIpv4},
      {"apnic|JP|ipv4|1.0.16.0|4096|x|CN|ipv4|", "JP", Family::kIpv4, Owned::kIpv4},
      // Both types for one code: IPv4 when the family has it.
      {"apnic|CN|ipv6|2001:db8::|32|CN|ipv4|", "CN", Family::kBoth, Owned::kIpv4},
      {"apnic|CN|ipv6|2001:db8::|32|CN|ipv4|", "CN", Family::kIpv6, Owned::kIpv6},
      {"|CN|ipv4|", "CN", Family::kIpv4, Owned::kIpv4},
      {"CN|ipv4|1.0.0.0|256", "CN", Family::kIpv4, Owned::kNot},
      {"apnic|CN|ipv4", "CN", Family::kIpv4, Owned::kNot},
      {"apnic|CN|ipv5|1.0.0.0|256", "CN", Family::kBoth, Owned::kNot},
      {"apnic||ipv4|1.0.0.0|256", "", Family::kIpv4, Owned::kIpv4},
      {"apnic|C|N|ipv4|", "N", Family::kIpv4, Owned::kIpv4},
      {"apnic|C|N|ipv4|", "C|N", Family::kIpv4, Owned::kNot},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OwnedBy(c.text, c.code, c.family), c.owned) << c.text << " / " << c.code;
}

// The text of a line in a piece ends at its first CR, LF or NUL: a "|CN|ipv4|"
// behind one is not in it, and nothing past the limit is read.
TEST(RecordOwnerTest, LineInAPiece_EndsAtItsFirstCrLfOrNul) {
  struct Case {
    std::string piece;
    std::size_t textLength;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"a|CN|ipv4|1|2\nb|KR|ipv4|\n", 13, {"CN"}},
      {"a|US|ipv4|1|2\r|CN|ipv4|\n", 13, {"US"}},
      {std::string("a|US|ipv4|1|2|", 14) + '\0' + "|CN|ipv4|\n", 14, {"US"}},
      {"a|CN|ipv4|padding to pass sixteen bytes|KR|ipv4|\nJP", 48, {"CN", "KR"}},
      {"a|CN|ipv4|", 10, {"CN"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> codes;
    const char* end =
        ForEachCodeInLine(c.piece.data(), c.piece.data() + c.piece.size(), Family::kBoth,
                          [&](std::string_view code, bool) { codes.emplace_back(code); });
    EXPECT_EQ(static_cast<std::size_t>(end - c.piece.data()), c.textLength) << c.piece;
    EXPECT_EQ(codes, c.codes) << c.piece;
  }
}

// The rule is the plain pattern search of "|CODE|ipv4|" in the line's text,
// for any text: random lines of few kinds of bytes meet every odd case.
TEST(RecordOwnerTest, RandomLines_OwnedExactlyWhenTheTextHoldsThePattern) {
  std::mt19937 random(5);
  const std::string pieces[] = {"|", "CN", "C", "N", "ipv4", "ipv6", "ipv", "4", "6", "x", "|ip"};
  const std::string codes[] = {"CN", "C", "N", "", "ipv4", "x", "CNC"};
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const int parts = static_cast<int>(random() % 12);
    for (int i = 0; i < parts; ++i)
      line += pieces[random() % std::size(pieces)];
    for (const std::string& code : codes) {
      const bool v4 = FindPattern(line.c_str(), ("|" + code + "|ipv4|").c_str()) != 0;
      const bool v6 = FindPattern(line.c_str(), ("|" + code + "|ipv6|").c_str()) != 0;
      EXPECT_EQ(OwnedBy(line, code, Family::kBoth), v4   ? Owned::kIpv4
                                                    : v6 ? Owned::kIpv6
                                                         : Owned::kNot)
          << line << " / " << code;
      EXPECT_EQ(OwnedBy(line, code, Family::kIpv6), v6 ? Owned::kIpv6 : Owned::kNot) << line;
    }
  }
}

// A run of lines gives, at every vector level, the codes and the line ends
// that the rule for one line gives line by line: random runs of few kinds of
// bytes, some of them long, put lines, line ends and marks at every place
// within and across the blocks of 16 and 32 bytes.
TEST(RecordOwnerTest, RunOfLines_EveryLevelFindsWhatEachLineAloneHolds) {
  std::mt19937 random(11);
  const std::string pieces[] = {"|",
                                "CN",
                                "JP",
                                "ipv4",
                                "ipv6",
                                "|ipv4|",
                                "|ip",
                                "\n",
                                "\r",
                                "x",
                                "apnic|CN|ipv4|1.0.1.0|256|20110414|",
                                "i",
                                "0123456789abcdef0123456789"};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int parts = static_cast<int>(random() % 40);
    for (int i = 0; i < parts; ++i)
      text += random() % 50 == 0 ? std::string(1, '\0') : pieces[random() % std::size(pieces)];
    text += '\0';  // read at the end of the run, as in a piece
    const char* begin = text.data();
    const char* end = text.data() + text.size() - 1;

    // One line at a time by the rule for one line.
    std::vector<std::string> expected;
    for (const char* start = begin; start < end;) {
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', end - start));
      const char* lineEnd = lf != nullptr ? lf : end;
      const char* textEnd =
          ForEachCodeInLine(start, lineEnd, Family::kBoth, [&](std::string_view code, bool ipv6) {
            expected.push_back(std::string(code) + (ipv6 ? "/6" : "/4"));
          });
      expected.push_back("line " + std::to_string(start - begin) + "-" +
                         std::to_string(textEnd - begin));
      start = lineEnd + 1;
    }
    for (const SimdLevel level : {SimdLevel::kNone, SimdLevel::kSse2, SimdLevel::kAvx2}) {
      if (level > BestSimdLevel()) continue;
      std::vector<std::string> calls;
      ForEachCodeInLines(
          begin, end, Family::kBoth,
          [&](std::string_view code, bool ipv6) {
            calls.push_back(std::string(code) + (ipv6 ? "/6" : "/4"));
          },
          [&](const char* start, const char* textEnd) {
            calls.push_back("line " + std::to_string(start - begin) + "-" +
                            std::to_string(textEnd - begin));
          },
          level);
      ASSERT_EQ(calls, expected) << "level " << static_cast<int>(level) << ": " << text;
    }
  }
}

// --all and a Write of each code alone decide by the same rule, also for
// lines that hold a code elsewhere than in their second field.
TEST(RecordOwnerTest, OddLines_AllWritesForEachCodeWhatItsOwnWriteWrites) {
  const std::string apnic =
      "2|apnic|20261231|6|19830613|20261230|+1000\n"
      "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\n"
      "apnic|JP|ipv4|1.0.16.0|4096|20110412|allocated|CN|ipv4|\n"
      "apnic|xx|KR|ipv4|1.0.0.0|256|20110412|allocated\n"
      "apnic|CN|ipv6|2400:db8::|32|20110412|allocated|CN|ipv4|\n"
      "apnic|US|ipv4|3.0.0.0|256|20110412\r|CN|ipv4|\n"
      "apnic|KR|ipv6|2001:db9::|32|20110412|allocated\n";
  for (const Family family : {Family::kIpv4, Family::kIpv6, Family::kBoth}) {
    TempDir all;
    TempDir one;
    WriteFile(all / "delegated-apnic-extended-latest", apnic);
    WriteFile(one / "delegated-apnic-extended-latest", apnic);
    PassOptions options;
    options.family = family;
    RecordingToolkit allToolkit;
    SourceSlots allSlots;
    PointSlotsAt(all, allSlots);
    ShownDenyList(allSlots, allToolkit, options).WriteAll();
    RecordingToolkit oneToolkit;
    SourceSlots oneSlots;
    PointSlotsAt(one, oneSlots);
    ShownDenyList single(oneSlots, oneToolkit, options);

    std::set<std::string> lists;
    for (const std::string& name : testing::NamesIn(all.path()))
      if (name[0] == '_') lists.insert(name);
    const std::set<std::string> expected =
        family == Family::kIpv6
            ? std::set<std::string>{"_CN.deny", "_KR.deny"}
            : std::set<std::string>{"_CN.deny", "_JP.deny", "_KR.deny", "_US.deny"};
    EXPECT_EQ(lists, expected) << "family " << static_cast<int>(family);
    for (const std::string& name : lists) {
      single.WriteCommand(name.substr(1, name.size() - 6));
      EXPECT_EQ(ReadFile(all / name), ReadFile(one / name))
          << name << " family " << static_cast<int>(family);
    }
  }
}

}  // namespace
}  // namespace zelvan
