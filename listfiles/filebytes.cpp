#include "filebytes.h"

#include <sys/stat.h>
#include <unistd.h>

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
  if (fd < 0 || offset < 0) return {};
  std::string bytes(length, '\0');
  bytes.resize(ReadAt(fd, bytes.data(), length, offset));
  return bytes;
}

bool SameBytes(int a, off_t fromA, int b, off_t fromB) {
  const off_t sizeA = SizeOf(a);
  const off_t sizeB = SizeOf(b);
  if (sizeA < 0 || sizeB < 0 || sizeA - fromA != sizeB - fromB) return false;
  // In steps that stay in the processor's cache.
  constexpr std::size_t kStep = 64 * 1024;
  std::string bytesA(kStep, '\0');
  std::string bytesB(kStep, '\0');
  for (off_t at = 0; fromA + at < sizeA; at += static_cast<off_t>(kStep)) {
    const std::size_t n = ReadAt(a, bytesA.data(), kStep, fromA + at);
    if (n == 0 || ReadAt(b, bytesB.data(), n, fromB + at) != n ||
        std::memcmp(bytesA.data(), bytesB.data(), n) != 0)
      return false;
  }
  return true;
}

}  // namespace zelvan
