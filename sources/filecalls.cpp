#include "filecalls.h"

#include <fcntl.h>
#include <unistd.h>

namespace zelvan {

int FileCalls::Open(const char* path, int flags) {
  return ::open(path, flags);
}

int FileCalls::Fstat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}

int FileCalls::Advise(int fd, off_t offset, off_t length, int advice) {
  return ::posix_fadvise(fd, offset, length, advice);
}

int FileCalls::Close(int fd) {
  return ::close(fd);
}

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
