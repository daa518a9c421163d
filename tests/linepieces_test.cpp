#include "linepieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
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

// Serves one file from memory. It cannot be mapped, so it is not in the page
// cache and its pieces are read in turn. A read that starts in
// [throwFrom, throwTo) throws std::bad_alloc, as a buffer grown past the
// memory left for a long line does.
class MemoryFile : public FileCalls {
 public:
  explicit MemoryFile(std::string content) : content_(std::move(content)) {}

  off_t throwFrom = 0;
  off_t throwTo = 0;

  ssize_t Pread(int, void* buffer, std::size_t count, off_t offset) override {
    if (offset >= throwFrom && offset < throwTo) throw std::bad_alloc();
    const auto at = static_cast<std::size_t>(offset);
    if (at >= content_.size()) return 0;
    const std::size_t n = std::min(count, content_.size() - at);
    std::memcpy(buffer, content_.data() + at, n);
    return static_cast<ssize_t>(n);
  }
  int Fstat(int, struct stat* info) override {
    *info = {};
    info->st_size = static_cast<off_t>(content_.size());
    return 0;
  }
  int Close(int) override { return 0; }

 private:
  std::string content_;
};

// Ends the test program with a failure unless disarmed within a minute: a
// read left waiting for ever would hang it instead.
class Watchdog {
 public:
  explicit Watchdog(const char* what)
      : thread_([this, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!disarmed_.wait_for(lock, std::chrono::minutes(1), [this] { return done_; })) {
            std::fprintf(stderr, "%s: still waiting after a minute\n", what);
            std::_Exit(EXIT_FAILURE);
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    disarmed_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable disarmed_;
  bool done_ = false;
  std::thread thread_;
};

// A read that throws, in turn or out of turn, leaves no piece marked as being
// read: the reads after it return, and together with the thrown piece read
// again they hold every line once.
TEST(LinePiecesThrowTest, ReadThatRunsOutOfMemory_LeavesTheOtherPiecesReadable) {
  constexpr std::size_t kPiece = 16 * 1024;
  std::string content;
  for (int i = 0; content.size() < 8 * kPiece; ++i)
    content += "apnic|CN|ipv4|10.0." + std::to_string(i % 256) + ".0|256|x\n";
  struct Case {
    const char* name;
    std::size_t thrown;  // the piece whose read throws, asked for first
    off_t throwAt;       // where that read starts
  };
  const Case cases[] = {
      // The first piece is read in turn, from the file's start.
      {"InTurn", 0, 0},
      // Read before its turn, from the byte before it.
      {"OutOfTurn", 1, kPiece - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile calls(content);
    calls.throwFrom = c.throwAt;
    calls.throwTo = c.throwAt + 1;
    const LinePieces file(-1, content.size(), calls);
    const std::size_t count = file.Count(kPiece);
    PieceBuffer buffer;
    char* begin = nullptr;
    char* end = nullptr;
    std::string reason;
    EXPECT_THROW(file.Read(c.thrown, kPiece, buffer, begin, end, reason), std::bad_alloc);
    calls.throwTo = 0;

    std::vector<std::string> pieces(count);
    const Watchdog watchdog(c.name);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t piece = i == count - 1 ? c.thrown : i + (i >= c.thrown ? 1 : 0);
      ASSERT_TRUE(file.Read(piece, kPiece, buffer, begin, end, reason)) << reason;
      pieces[piece].assign(begin, end);
    }
    std::string joined;
    for (const std::string& piece : pieces)
      joined += piece;
    EXPECT_TRUE(joined == content);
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
