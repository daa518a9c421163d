#include "linepieces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelvan {
namespace {

// Bytes first read past a piece's end to find where its last line ends.
constexpr std::size_t kOverhang = 4096;

}  // namespace

LinePieces::~LinePieces() {
  if (fd_ >= 0) ::close(fd_);
}

LinePieces::LinePieces(LinePieces&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

std::size_t LinePieces::Count(std::size_t pieceSize) const {
  return size_ == 0 ? 1 : (size_ + pieceSize - 1) / pieceSize;
}

bool LinePieces::Read(std::size_t number, std::size_t pieceSize, std::vector<char>& block,
                      char*& begin, char*& end, std::string& reason) const {
  const std::size_t from = std::min(number * pieceSize, size_);
  const std::size_t to = std::min(from + pieceSize, size_);
  // The byte before the piece tells whether a line starts at its first byte.
  const std::size_t start = from == 0 ? 0 : from - 1;
  std::size_t have = to - start;
  // Room for the usual overhang too, so that the block grows once, not per piece.
  block.reserve(have + kOverhang + 1);
  block.resize(have + 1);
  if (!ReadAt(start, have, block, 0, reason)) return false;
  std::size_t first = 0;
  if (from > 0) {
    const void* lf = std::memchr(block.data(), '\n', have);
    first = lf == nullptr
                ? have
                : static_cast<std::size_t>(static_cast<const char*>(lf) - block.data()) + 1;
  }
  if (first < have && block[have - 1] != '\n') {
    // The last line goes on past the piece: read on to its LF or the file's
    // end, in ever larger steps for a line that is long.
    for (std::size_t step = kOverhang;; step *= 2) {
      const std::size_t offset = start + have;
      const std::size_t length = std::min(step, size_ - offset);
      if (length == 0) break;
      block.resize(have + length + 1);
      if (!ReadAt(offset, length, block, have, reason)) return false;
      const void* lf = std::memchr(block.data() + have, '\n', length);
      if (lf != nullptr) {
        have = static_cast<std::size_t>(static_cast<const char*>(lf) - block.data()) + 1;
        break;
      }
      have += length;
    }
  }
  if (start + have == size_ && !EndsAtSize(reason)) return false;
  block[have] = '\0';
  begin = block.data() + first;
  end = block.data() + have;
  return true;
}

bool LinePieces::ReadAt(std::size_t offset, std::size_t length, std::vector<char>& block,
                        std::size_t at, std::string& reason) const {
  while (length > 0) {
    const ssize_t n = ::pread(fd_, block.data() + at, length, static_cast<off_t>(offset));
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

bool LinePieces::EndsAtSize(std::string& reason) const {
  char extra = 0;
  ssize_t n;
  do {
    n = ::pread(fd_, &extra, 1, static_cast<off_t>(size_));
  } while (n < 0 && errno == EINTR);
  struct stat info {};
  if (n == 0 && ::fstat(fd_, &info) == 0 && static_cast<std::size_t>(info.st_size) == size_)
    return true;
  reason = n < 0 ? std::strerror(errno) : kSizeChanged;
  return false;
}

}  // namespace zelvan
