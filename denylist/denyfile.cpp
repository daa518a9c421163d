#include "denyfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace zelvan {

void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

DenyFile::~DenyFile() {
  Close();
}

bool DenyFile::Open(const std::string& path) {
  Close();
  error_.clear();
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) {
    Fail(std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    Fail(std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    Fail("not a regular file");
  } else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    Fail(errno == EWOULDBLOCK ? "locked by another process" : std::strerror(errno));
  } else if (::fstat(fd_, &info) != 0) {
    Fail(std::strerror(errno));
  }
  if (!error_.empty()) {
    Close();
    return false;
  }
  committed_ = info.st_size;
  return true;
}

void DenyFile::Fail(const char* reason) {
  if (error_.empty()) error_ = reason;
}

bool DenyFile::Write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? std::strerror(errno) : "nothing could be written");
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
  if (result != 0) Fail(std::strerror(errno));
  return result == 0;
}

}  // namespace zelvan
