#include "loadsource.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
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
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < slot.nBuff; ++i)
    lines.emplace_back(slot.Line(i));
  return lines;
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
  EXPECT_STREQ(slot.Line(kLines - 1), "line 131071");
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

      const std::optional<std::size_t> count =
          SplitLines(plain.data(), text.size(), plainLines, SimdLevel::kNone);
      ASSERT_TRUE(count);
      ASSERT_EQ(SplitLines(vector.data(), text.size(), vectorLines, level), count);

      ASSERT_EQ(vector, plain);
      for (std::size_t i = 0; i < *count; ++i)
        ASSERT_EQ(vectorLines[i], plainLines[i]) << i;
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// A file of empty lines needs a table four times its size. With too little
// memory for it the load fails as a read failure instead of ending the
// program. The child process gets an address-space limit that the table
// cannot fit in (the address sanitizer's own reservations rule this out there).
TEST_F(LoadSourceTest, NoMemoryForTheLineTable_IsAReadFailureAndTheSlotStaysEmpty) {
  constexpr std::size_t kFileSize = 64 * 1024 * 1024;
  WriteFile(slot.path, std::string(kFileSize, '\n'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) ::_exit(3);
    std::fclose(statm);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + kFileSize * 2;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    RecordingToolkit childToolkit;
    LoadSource(slot, childToolkit);
    const bool failedAsRead =
        childToolkit.boxes.size() == 1 &&
        childToolkit.boxes[0].text == slot.path + "\r\n\r\nI failed in file reading.";
    ::_exit(failedAsRead && slot.nBuff == 0 && !slot.buffer && slot.LineTable.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST_F(LoadSourceTest, ManyEmptyLines_CostFourBytesALine) {
  constexpr std::size_t kLines = 1 << 20;
  WriteFile(slot.path, std::string(kLines, '\n'));

  LoadSource(slot, toolkit);

  ASSERT_EQ(slot.nBuff, static_cast<std::int32_t>(kLines));
  EXPECT_EQ(slot.LineTable.size(), kLines);
  EXPECT_EQ(slot.Line(kLines - 1), slot.buffer.get() + kLines - 1);
  EXPECT_TRUE(toolkit.boxes.empty());
}

}  // namespace
}  // namespace zelvan
