#include "filebytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelvan {
namespace {

// Reads up to `length` bytes at `offset` into `out`; the count read.
std::size_t ReadAt(int fd, char* out, std::size_t length, off_t offset) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out + got, length - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

off_t SizeOf(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return -1;
  return info.st_size;
}

std::string BytesOf(int fd, off_t offset, std::size_t length) {
  const off_t size = SizeOf(fd);
  if (size < 0 || offset < 0 || offset >= size) return {};
  // No more than the file holds: many lists are small, and many are read at once.
  std::string bytes(std::min<off_t>(static_cast<off_t>(length), size - offset), '\0');
  bytes.resize(ReadAt(fd, bytes.data(), length, offset));
  return bytes;
}

bool SameBytes(int a, off_t fromA, int b, off_t fromB) {
  const off_t sizeA = SizeOf(a);
  const off_t sizeB = SizeOf(b);
  if (sizeA < 0 || sizeB < 0 || sizeA - fromA != sizeB - fromB) return false;
  // In small steps: many lists are held against their old ones at once.
  const std::size_t step =
      static_cast<std::size_t>(std::min<off_t>(16 * 1024, std::max<off_t>(sizeA - fromA, 1)));
  std::string bytesA(step, '\0');
  std::string bytesB(step, '\0');
  for (off_t at = 0; fromA + at < sizeA; at += static_cast<off_t>(step)) {
    const std::size_t n = ReadAt(a, bytesA.data(), step, fromA + at);
    if (n == 0 || ReadAt(b, bytesB.data(), n, fromB + at) != n ||
        std::memcmp(bytesA.data(), bytesB.data(), n) != 0)
      return false;
  }
  return true;
}

}  // namespace zelvan
