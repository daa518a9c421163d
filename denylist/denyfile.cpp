#include "denyfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zelvan {

DenyFile::~DenyFile() {
  Close();
}

bool DenyFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  struct stat info {};
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &info) != 0) {
    Close();
    return false;
  }
  committed_ = info.st_size;
  return true;
}

bool DenyFile::Write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (::ftruncate(fd_, committed_) != 0) {
        // Devices and pipes cannot be cut back; there is nothing to undo there.
      }
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  committed_ += static_cast<off_t>(bytes.size());
  return true;
}

bool DenyFile::Close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

}  // namespace zelvan
