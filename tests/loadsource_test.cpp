#include "loadsource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "recordingtoolkit.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using ::testing::ElementsAreArray;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> Lines(const SourceSlot& slot) {
  return {slot.LineTable.begin(), slot.LineTable.begin() + slot.nBuff};
}

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, LoadsTheLinesOfTheFile) {
  TempDir dir;
  SourceSlot slot;
  slot.path = dir / "source";
  WriteFile(slot.path, GetParam().bytes);
  RecordingToolkit toolkit;

  const std::int32_t count = LoadSource(slot, toolkit);

  EXPECT_EQ(count, slot.nBuff);
  EXPECT_THAT(Lines(slot), ElementsAreArray(GetParam().lines));
  EXPECT_TRUE(toolkit.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitLinesTest,
    ::testing::Values(SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"LastLineWithoutLf", "a\nb", {"a", "b"}},
                      SplitCase{"EmptyLineInside", "a\n\nb\n", {"a", "", "b"}},
                      SplitCase{"OnlyLf", "\n", {""}}, SplitCase{"Empty", "", {}},
                      SplitCase{"LoneCrCutsTheLine", "a\rb\n", {"a"}},
                      SplitCase{"OnlyCrLineEnds", "one\rtwo\rthree\r", {"one"}},
                      SplitCase{"NulEndsTheLineText", std::string("ab\0cd\nef", 8), {"ab", "ef"}},
                      SplitCase{"TwoFinalLfs", "a\n\n", {"a", ""}}),
    [](const auto& test) { return test.param.name; });

// A slot whose file is `source` in a fresh folder.
class LoadSourceTest : public ::testing::Test {
 protected:
  LoadSourceTest() { slot.path = dir / "source"; }

  TempDir dir;
  SourceSlot slot;
  RecordingToolkit toolkit;
};

TEST_F(LoadSourceTest, LongFile_LoadsEveryLine) {
  // The old tables stopped at 131071 lines and dropped the rest unseen.
  constexpr int kLines = 131072;
  std::string bytes;
  for (int i = 0; i < kLines; ++i)
    bytes += "line " + std::to_string(i) + "\n";
  WriteFile(slot.path, bytes);

  LoadSource(slot, toolkit);

  ASSERT_EQ(slot.nBuff, kLines);
  EXPECT_STREQ(slot.LineTable[kLines - 1], "line 131071");
}

TEST_F(LoadSourceTest, LoadingAgain_GivesTheSameLinesFromTheChangedFile) {
  WriteFile(slot.path, "1\n2\n3\n4\n");
  LoadSource(slot, toolkit);
  WriteFile(slot.path, "x\ny\n");

  LoadSource(slot, toolkit);
  LoadSource(slot, toolkit);

  EXPECT_THAT(Lines(slot), ElementsAreArray({"x", "y"}));
}

TEST_F(LoadSourceTest, MissingFile_EmptiesALoadedSlot) {
  WriteFile(slot.path, "a\n");
  LoadSource(slot, toolkit);
  slot.path = dir / "gone";

  EXPECT_EQ(LoadSource(slot, toolkit), 0);
  EXPECT_EQ(slot.nBuff, 0);
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, slot.path + "\r\n\r\nI failed in file opening.");
}

// The vector splitters must split exactly as the plain loop does, whatever
// the mix of line ends and wherever they fall in a round.
TEST(SplitLinesTest, EveryVectorLevel_SplitsLikeThePlainLoop) {
  std::mt19937 random(7);
  const char alphabet[] = {'a', 'b', '|', '\n', '\n', '\r', '\0'};
  for (const SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2}) {
    if (level > BestSimdLevel()) continue;
    for (int round = 0; round < 300; ++round) {
      std::string text(1 + random() % 700, 'x');
      const int density = 1 + static_cast<int>(random() % 60);
      for (char& c : text)
        if (static_cast<int>(random() % 64) < density) c = alphabet[random() % sizeof alphabet];
      std::string plain = text + '\0';
      std::string vector = plain;
      LineTable plainLines;
      LineTable vectorLines;

      const std::size_t count = SplitLines(plain.data(), text.size(), plainLines, SimdLevel::kNone);
      ASSERT_EQ(SplitLines(vector.data(), text.size(), vectorLines, level), count);

      ASSERT_EQ(vector, plain);
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(vectorLines[i] - vector.data(), plainLines[i] - plain.data()) << i;
    }
  }
}

}  // namespace
}  // namespace zelvan
