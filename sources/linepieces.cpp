#include "linepieces.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace zelvan {
namespace {

// Pieces smaller than this are always read on their own: keeping them in
// turn would cost more waiting than read-ahead saves.
constexpr std::size_t kSmallestPieceInTurn = 16 * 1024;

constexpr std::size_t kPage = 4096;

// What one page table maps on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kPageTableSpan = 2 * 1024 * 1024;

// Buffers this large or larger get a page table of their own; a small one
// faults in few pages, and is not worth the room.
constexpr std::size_t kOwnTableBytes = 64 * 1024;

}  // namespace

PieceBuffer::Data PieceBuffer::Allocate(std::size_t bytes) {
  if (bytes < kOwnTableBytes) return Data(new char[bytes]);
  return Data(static_cast<char*>(::operator new (bytes, std::align_val_t{kPageTableSpan})),
              PieceBufferRelease{true});
}

void PieceBufferRelease::operator()(char* data) const {
  if (ownTable) {
    ::operator delete (data, std::align_val_t{kPageTableSpan});
  } else {
    delete[] data;
  }
}

void PieceBuffer::Reserve(std::size_t bytes) {
  if (capacity_ >= kPage + bytes) return;
  capacity_ = kPage + bytes;
  data_ = Allocate(capacity_);
  size_ = 0;
}

std::size_t PieceBuffer::Place(std::size_t offset, std::size_t bytes) {
  Reserve(bytes);
  const auto at = reinterpret_cast<std::uintptr_t>(data_.get());
  return (offset - at) & (kPage - 1);
}

void PieceBuffer::Resize(std::size_t size) {
  if (size > capacity_) {
    const std::size_t capacity = std::max(size, 2 * capacity_);
    Data larger = Allocate(capacity);
    std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
  }
  size_ = size;
}

// Where the pieces read in order have got to.
struct LinePieces::Front {
  enum State : unsigned char { kWaiting, kAsked, kDone };

  // Moves on past the pieces that were read out of turn meanwhile.
  void Advance() {
    for (; next < state.size() && state[next] == kDone; ++next)
      if (lineEnds[next] != 0) cursor = lineEnds[next];
  }

  // Marks piece `number` done, read in turn or not, and wakes the threads
  // that wait for it. Called on every way out of its read, a throw included:
  // a piece left asked for, or the turn left busy, keeps them waiting for
  // ever.
  void Settle(std::size_t number, bool inTurn, bool read, std::size_t lineEnd) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      state[number] = kDone;
      if (inTurn) busy = false;
      if (!read) {
        // After a failure the pieces are read on their own.
        next = state.size();
      } else if (inTurn) {
        next = number + 1;
        cursor = lineEnd;
        Advance();
      } else {
        // Out of turn: the order goes on past it once it gets here.
        lineEnds[number] = lineEnd;
        if (!busy) Advance();
      }
    }
    moved.notify_all();
  }

  std::mutex mutex;
  std::condition_variable moved;
  std::size_t pieceSize = 0;  // of the pieces read in order; 0 before the first
  std::vector<State> state;
  // Of a piece read out of turn: where its last line ends, 0 when no line
  // starts in it.
  std::vector<std::size_t> lineEnds;
  std::size_t next = 0;    // the piece to read next in order
  std::size_t cursor = 0;  // where its first line starts
  bool busy = false;       // a piece is being read in order
  // The whole file is in the page cache: every piece is read on its own, by
  // all threads side by side.
  bool cached = false;
};

LinePieces::LinePieces(int fd, std::size_t size, FileCalls& calls)
    : fd_(fd), size_(size), calls_(&calls), front_(std::make_unique<Front>()) {}

LinePieces::~LinePieces() {
  if (fd_ >= 0) calls_->Close(fd_);
}

LinePieces::LinePieces(LinePieces&& other) noexcept
    : fd_(other.fd_), size_(other.size_), calls_(other.calls_), front_(std::move(other.front_)) {
  other.fd_ = -1;
}

std::size_t LinePieces::Count(std::size_t pieceSize) const {
  return size_ == 0 ? 1 : (size_ + pieceSize - 1) / pieceSize;
}

bool LinePieces::Read(std::size_t number, std::size_t pieceSize, PieceBuffer& buffer, char*& begin,
                      char*& end, std::string& reason) const {
  Front& front = *front_;
  std::unique_lock<std::mutex> lock(front.mutex);
  if (front.pieceSize == 0) {
    // Small pieces, a file of one piece, and a file wholly in the page cache
    // are read on their own.
    front.cached = pieceSize < kSmallestPieceInTurn || Count(pieceSize) == 1 || IsCached();
    if (!front.cached) {
      front.state.assign(Count(pieceSize), Front::kWaiting);
      front.lineEnds.assign(front.state.size(), 0);
    }
    // Set last: a throw above leaves the choice to the next read.
    front.pieceSize = pieceSize;
  }
  if (front.cached || front.pieceSize != pieceSize || number >= front.state.size()) {
    lock.unlock();
    std::size_t lineEnd = 0;
    return ReadAlone(number, pieceSize, buffer, begin, end, lineEnd, reason);
  }
  front.state[number] = Front::kAsked;
  // Waits while an earlier piece is read in turn, or has been asked for and
  // is about to be: the pieces are handed out in order, so the wait is
  // about one read long.
  front.moved.wait(lock, [&] {
    return !front.busy && !(front.next < number && front.state[front.next] == Front::kAsked);
  });
  const bool inTurn = front.next == number;
  if (inTurn) front.busy = true;
  const std::size_t from = front.cursor;
  lock.unlock();
  std::size_t lineEnd = 0;
  bool read = false;
  try {
    read = inTurn ? ReadFrom(from, number, pieceSize, buffer, begin, end, lineEnd, reason)
                  : ReadAlone(number, pieceSize, buffer, begin, end, lineEnd, reason);
  } catch (...) {
    // A line too long for the memory left, most likely.
    front.Settle(number, inTurn, false, 0);
    throw;
  }
  front.Settle(number, inTurn, read, lineEnd);
  return read;
}

bool LinePieces::IsCached() const {
  if (size_ == 0) return true;
  // A file that a test's FileCalls serves cannot be mapped: it is read in turn.
  void* map = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) return false;
  // Some pages spread over the file tell: asking for each of its pages
  // costs more than a small file's whole read.
  const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = (size_ + pageSize - 1) / pageSize;
  constexpr std::size_t kSamples = 16;
  bool cached = true;
  for (std::size_t sample = 0; sample < kSamples && cached; ++sample) {
    const std::size_t page = pages == 1 ? 0 : sample * (pages - 1) / (kSamples - 1);
    unsigned char resident = 0;
    cached = ::mincore(static_cast<char*>(map) + page * pageSize, 1, &resident) == 0 &&
             (resident & 1) != 0;
  }
  ::munmap(map, size_);
  return cached;
}

bool LinePieces::ReadFrom(std::size_t from, std::size_t number, std::size_t pieceSize,
                          PieceBuffer& buffer, char*& begin, char*& end, std::size_t& lineEnd,
                          std::string& reason) const {
  const std::size_t to = std::min(number * pieceSize + pieceSize, size_);
  std::size_t have = from < to ? to - from : 0;
  const std::size_t lead = buffer.Place(from, BufferBytes(have));
  buffer.Resize(lead + have + 1);
  if (have > 0) {
    if (!ReadAt(from, have, buffer, lead, reason)) return false;
    if (buffer[lead + have - 1] != '\n' && !ReadToLineEnd(from, lead, have, buffer, reason))
      return false;
  }
  if (from + have >= size_ && !EndsAt(fd_, size_, &reason, *calls_)) return false;
  buffer[lead + have] = '\0';
  begin = buffer.data() + lead;
  end = begin + have;
  lineEnd = std::max(from, from + have);
  return true;
}

bool LinePieces::ReadAlone(std::size_t number, std::size_t pieceSize, PieceBuffer& buffer,
                           char*& begin, char*& end, std::size_t& lineEnd,
                           std::string& reason) const {
  const std::size_t from = std::min(number * pieceSize, size_);
  const std::size_t to = std::min(from + pieceSize, size_);
  // The byte before the piece tells whether a line starts at its first byte.
  const std::size_t start = from == 0 ? 0 : from - 1;
  const std::size_t piece = to - start;
  // The overhang comes in the same read: the piece's last line nearly always
  // ends in it.
  std::size_t have = std::min(to + kOverhang, size_) - start;
  const std::size_t lead = buffer.Place(start, BufferBytes(to - from));
  buffer.Resize(lead + have + 1);
  if (!ReadAt(start, have, buffer, lead, reason)) return false;
  const char* const data = buffer.data() + lead;
  std::size_t first = 0;
  if (from > 0) {
    const void* lf = std::memchr(data, '\n', piece);
    first =
        lf == nullptr ? piece : static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
  }
  if (first == piece || data[piece - 1] == '\n') {
    // No line starts in the piece, or its last line ends with it.
    have = piece;
  } else if (const void* lf = std::memchr(data + piece, '\n', have - piece)) {
    have = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
  } else if (!ReadToLineEnd(start, lead, have, buffer, reason)) {
    return false;
  }
  if (start + have == size_ && !EndsAt(fd_, size_, &reason, *calls_)) return false;
  buffer[lead + have] = '\0';
  begin = buffer.data() + lead + first;
  end = buffer.data() + lead + have;
  lineEnd = first < have || start + have == size_ ? start + have : 0;
  return true;
}

bool LinePieces::ReadToLineEnd(std::size_t start, std::size_t lead, std::size_t& have,
                               PieceBuffer& buffer, std::string& reason) const {
  // A line that is long is read on in ever larger steps.
  for (std::size_t step = kOverhang;; step *= 2) {
    const std::size_t offset = start + have;
    const std::size_t length = std::min(step, size_ - offset);
    if (length == 0) return true;
    buffer.Resize(lead + have + length + 1);
    if (!ReadAt(offset, length, buffer, lead + have, reason)) return false;
    const char* const data = buffer.data() + lead;
    const void* lf = std::memchr(data + have, '\n', length);
    if (lf != nullptr) {
      have = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
      return true;
    }
    have += length;
  }
}

bool LinePieces::ReadAt(std::size_t offset, std::size_t length, PieceBuffer& buffer, std::size_t at,
                        std::string& reason) const {
  while (length > 0) {
    const ssize_t n = calls_->Pread(fd_, buffer.data() + at, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      reason = kSizeChanged;
      return false;
    }
    offset += static_cast<std::size_t>(n);
    at += static_cast<std::size_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool EndsAt(int fd, std::size_t size, std::string* reason, FileCalls& calls) {
  char extra = 0;
  ssize_t n;
  do {
    n = calls.Pread(fd, &extra, 1, static_cast<off_t>(size));
  } while (n < 0 && errno == EINTR);
  struct stat info {};
  if (n == 0 && calls.Fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) == size)
    return true;
  if (reason != nullptr) *reason = n < 0 ? std::strerror(errno) : kSizeChanged;
  return false;
}

}  // namespace zelvan
