#include "filecalls.h"

#include <unistd.h>

namespace zelvan {

ssize_t FileCalls::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t FileCalls::Writev(int fd, const iovec* pieces, int count) {
  return ::writev(fd, pieces, count);
}

int FileCalls::Fsync(int fd) {
  return ::fsync(fd);
}

FileCalls& FileCalls::Standard() {
  static FileCalls standard;
  return standard;
}

}  // namespace zelvan
