#include "linepieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cmyfile.h"
#include "recordingtoolkit.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

struct PiecesCase {
  const char* name;
  std::string content;
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
  *os << c.name;
}

class LinePiecesTest : public ::testing::TestWithParam<PiecesCase> {};

// Whatever the piece size, the pieces hold every line once, whole, in order.
TEST_P(LinePiecesTest, PiecesOfAnySize_HoldEachWholeLineOnceInOrder) {
  const std::string& content = GetParam().content;
  TempDir dir;
  WriteFile(dir / "f", content);
  RecordingToolkit toolkit;
  CMyFile source(dir / "f", toolkit);
  std::optional<LinePieces> file = source.OpenInPieces((dir / "f").c_str());
  ASSERT_TRUE(file);

  for (std::size_t pieceSize = 1; pieceSize <= content.size() + 2; ++pieceSize) {
    std::string joined;
    PieceBuffer buffer;
    for (std::size_t i = 0; i < file->Count(pieceSize); ++i) {
      char* begin = nullptr;
      char* end = nullptr;
      std::string reason;
      ASSERT_TRUE(file->Read(i, pieceSize, buffer, begin, end, reason)) << reason;
      ASSERT_LE(begin, end);
      if (begin == end) continue;
      const std::size_t at = joined.size();
      joined.append(begin, end);
      // A run starts where a line starts and ends where one ends.
      EXPECT_TRUE(at == 0 || content[at - 1] == '\n') << pieceSize << " piece " << i;
      EXPECT_TRUE(end[-1] == '\n' || (joined.size() == content.size() && *end == '\0'))
          << pieceSize << " piece " << i;
    }
    ASSERT_EQ(joined, content) << "pieces of " << pieceSize;
  }
  EXPECT_TRUE(toolkit.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Contents, LinePiecesTest,
    ::testing::Values(PiecesCase{"Empty", ""}, PiecesCase{"OneByte", "x"},
                      PiecesCase{"OnlyLineFeeds", "\n\n\n\n"},
                      PiecesCase{"LastLineWithoutLineFeed", "ab|CN|ipv4|\ncd\nlast"},
                      PiecesCase{"CrLfAndEmptyLines", "a\r\n\r\n\nbb\r\nccc\r\n"},
                      PiecesCase{"LongLineBetweenShortOnes",
                                 "s\n" + std::string(9000, 'L') + "\nt\nu"},
                      PiecesCase{"NulInsideALine", std::string("a\0b\nc\n", 6)}),
    [](const auto& test) { return test.param.name; });

// A file not in the page cache is read in turn; pieces asked for out of turn,
// on many threads or one after another in any order, still hold each line
// once, and the turn goes on behind them.
TEST(LinePiecesColdTest, UncachedFileReadOnManyThreadsOrOutOfTurn_HoldsEachLineOnce) {
  std::mt19937 random(7);
  std::string content;
  while (content.size() < 1024 * 1024) {
    // Now and then a line longer than a piece, so that pieces hold none.
    const std::size_t length = random() % 50 == 0 ? 40000 : random() % 200;
    content += std::string(length, static_cast<char>('a' + random() % 26)) + "\n";
  }
  TempDir dir;
  WriteFile(dir / "f", content);
  constexpr std::size_t kPiece = 16 * 1024;
  const auto dropCache = [&] {
    const int fd = ::open((dir / "f").c_str(), O_RDONLY);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  };
  RecordingToolkit toolkit;

  for (const char* order : {"ManyThreads", "Backwards", "Shuffled"}) {
    dropCache();
    std::optional<LinePieces> file = CMyFile(dir / "f", toolkit).OpenInPieces((dir / "f").c_str());
    ASSERT_TRUE(file);
    const std::size_t count = file->Count(kPiece);
    std::vector<std::string> pieces(count);
    std::vector<std::string> reasons(count);
    const auto read = [&](std::size_t i, PieceBuffer& buffer) {
      char* begin = nullptr;
      char* end = nullptr;
      if (file->Read(i, kPiece, buffer, begin, end, reasons[i])) pieces[i].assign(begin, end);
    };
    if (std::string(order) == "ManyThreads") {
      std::atomic<std::size_t> next{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
          PieceBuffer buffer;
          for (std::size_t i; (i = next++) < count;)
            read(i, buffer);
        });
      for (std::thread& thread : threads)
        thread.join();
    } else {
      std::vector<std::size_t> numbers(count);
      for (std::size_t i = 0; i < count; ++i)
        numbers[i] = count - 1 - i;
      if (std::string(order) == "Shuffled") std::shuffle(numbers.begin(), numbers.end(), random);
      PieceBuffer buffer;
      // The first half out of turn, then the rest in turn.
      std::sort(numbers.begin() + static_cast<std::ptrdiff_t>(count / 2), numbers.end());
      for (const std::size_t i : numbers)
        read(i, buffer);
    }

    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(reasons[i], "") << order << " piece " << i;
      joined += pieces[i];
    }
    EXPECT_EQ(joined.size(), content.size()) << order;
    EXPECT_TRUE(joined == content) << order;
  }
}

TEST(LinePiecesChangeTest, FileThatChangesSizeAfterOpening_FailsTheReadOfItsEnd) {
  // Shrinking would cut lines short; growing would drop what came in.
  TempDir dir;
  for (const bool grow : {false, true}) {
    WriteFile(dir / "f", std::string(100, 'x') + "\n" + std::string(100, 'y') + "\n");
    RecordingToolkit toolkit;
    CMyFile source(dir / "f", toolkit);
    std::optional<LinePieces> file = source.OpenInPieces((dir / "f").c_str());
    ASSERT_TRUE(file);
    if (grow) {
      WriteFile(dir / "f", std::string(300, 'z') + "\n");
    } else {
      ASSERT_EQ(::truncate((dir / "f").c_str(), 150), 0);
    }

    PieceBuffer buffer;
    char* begin = nullptr;
    char* end = nullptr;
    std::string reason;
    EXPECT_FALSE(file->Read(1, 101, buffer, begin, end, reason)) << grow;
    EXPECT_EQ(reason, kSizeChanged) << grow;
  }
}

TEST(LinePiecesOpenTest, FileThatCannotBeOpened_ShowsTheOpenFailure) {
  TempDir dir;
  RecordingToolkit toolkit;
  CMyFile source(dir / "missing", toolkit);

  EXPECT_FALSE(source.OpenInPieces((dir / "missing").c_str()));
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, (dir / "missing") + "\r\n\r\nI failed in file opening.");
}

}  // namespace
}  // namespace zelvan
