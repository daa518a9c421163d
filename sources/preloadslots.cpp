#include "preloadslots.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "cmyfile.h"
#include "loadsource.h"
#include "workerpool.h"

namespace zelvan {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// One file on its way into its slot.
struct Incoming {
  int slot = 0;
  int fd = -1;
  std::size_t size = 0;
  SourceBuffer buffer;
  std::vector<LineTable> pieceLines;  // the line starts found in each piece
  std::size_t firstPiece = 0;         // its pieces' numbers among all
  std::atomic<bool> failed{false};

  ~Incoming() {
    if (fd >= 0) ::close(fd);
  }
};

// A block as ReadWholeFile makes it: aligned for huge pages when large.
char* AllocateBlock(std::size_t size) {
  if (size < kHugePage) return static_cast<char*>(std::malloc(size));
  void* block = nullptr;
  if (::posix_memalign(&block, kHugePage, size) != 0) return nullptr;
  ::madvise(block, size, MADV_HUGEPAGE);
  return static_cast<char*>(block);
}

// Opens a regular file of an accepted size, as the source pass would accept it.
bool Open(const std::string& path, Incoming& file) {
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > kMaxSourceSize)
    return false;
  file.size = static_cast<std::size_t>(info.st_size);
  file.buffer.reset(AllocateBlock(file.size + kBufferTail));
  if (!file.buffer) return false;
  std::memset(file.buffer.get() + file.size, 0, kBufferTail);
  return true;
}

bool ReadRange(int fd, char* to, std::size_t offset, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::pread(fd, to, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    offset += static_cast<std::size_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads piece `piece` of the file and splits it in place, as LineSplitter
// splits the whole: its line starts are those after each of its LFs.
void ReadPiece(Incoming& file, std::size_t piece) {
  const std::size_t from = piece * SlotPreloader::kPieceBytes;
  const std::size_t length = std::min(SlotPreloader::kPieceBytes, file.size - from);
  char* data = file.buffer.get();
  if (!ReadRange(file.fd, data + from, from, length)) {
    file.failed = true;
    return;
  }
  // The splitter puts the start of the whole data first; the merge keeps it
  // from the first piece only.
  LineSplitter splitter(data, file.pieceLines[piece]);
  if (!splitter.Split(data + from, data + from + length)) {
    file.failed = true;
    return;
  }
  file.pieceLines[piece].Resize(splitter.lines());
}

// The file's lines in one table, as LineSplitter::Finish leaves them; nothing
// when memory runs out.
std::optional<std::size_t> MergeLines(Incoming& file, LineTable& lines,
                                      const std::vector<std::size_t>& used) {
  std::size_t total = 1;
  for (std::size_t i = 0; i < used.size(); ++i)
    total += used[i] - 1;
  if (!lines.Resize(total)) return std::nullopt;
  std::uint32_t* to = lines.data();
  *to++ = 0;
  for (std::size_t i = 0; i < used.size(); ++i) {
    std::copy(file.pieceLines[i].data() + 1, file.pieceLines[i].data() + used[i], to);
    to += used[i] - 1;
  }
  // A final LF adds no empty line behind it, and no data gives no line.
  if (lines[total - 1] == file.size) --total;
  lines.Resize(total);
  lines.ShrinkToFit();
  return total;
}

}  // namespace

SlotPreloader::SlotPreloader(unsigned workers) : workers_(workers) {}

SlotPreloader::~SlotPreloader() = default;

std::array<SlotPreloader::Outcome, kSlotCount> SlotPreloader::Preload(
    SourceSlots& slots, const std::array<bool, kSlotCount>& wanted) {
  std::array<Outcome, kSlotCount> outcomes{};
  std::vector<std::unique_ptr<Incoming>> files;
  std::vector<std::pair<Incoming*, std::size_t>> pieces;
  try {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      if (!wanted[static_cast<std::size_t>(slot - 1)]) continue;
      outcomes[static_cast<std::size_t>(slot - 1)] = Outcome::kNotLoaded;
      auto file = std::make_unique<Incoming>();
      file->slot = slot;
      if (!Open(slots[slot].path, *file)) continue;
      const std::size_t count =
          std::max<std::size_t>(1, (file->size + kPieceBytes - 1) / kPieceBytes);
      file->pieceLines.resize(count);
      for (std::size_t i = 0; i < count; ++i)
        pieces.emplace_back(file.get(), i);
      files.push_back(std::move(file));
    }
    if (!pool_) pool_ = std::make_unique<WorkerPool>(workers_);
    pool_->Run(pieces.size(), [&](std::size_t task, unsigned) {
      auto [file, piece] = pieces[task];
      if (file->failed) return;
      try {
        ReadPiece(*file, piece);
      } catch (const std::bad_alloc&) {
        file->failed = true;
      }
    });
  } catch (const std::bad_alloc&) {
    return outcomes;  // nothing was put into a slot yet
  }

  for (const std::unique_ptr<Incoming>& file : files) {
    if (file->failed || !EndsAt(file->fd, file->size)) continue;
    std::vector<std::size_t> used;
    for (const LineTable& lines : file->pieceLines)
      used.push_back(lines.size());
    LineTable lines;
    const std::optional<std::size_t> count = MergeLines(*file, lines, used);
    if (!count) continue;
    SourceSlot& slot = slots[file->slot];
    slot.buffer = std::move(file->buffer);
    slot.length = file->size;
    slot.LineTable = std::move(lines);
    // The size limit keeps the count within 32 bits, as for LoadSource.
    slot.nBuff = static_cast<std::int32_t>(*count);
    outcomes[static_cast<std::size_t>(file->slot - 1)] = Outcome::kLoaded;
  }
  return outcomes;
}

}  // namespace zelvan
