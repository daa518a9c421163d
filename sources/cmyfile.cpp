#include "cmyfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace zelvan {
namespace {

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads until `size` bytes are in or the file ends; false on a read error.
bool ReadFully(int fd, char* data, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

CMyFile::CMyFile(std::string path, Toolkit& toolkit) : path_(std::move(path)), toolkit_(toolkit) {}

std::size_t CMyFile::ReadWholeFile(const char* fileName, std::unique_ptr<char[]>& slotBuffer) {
  // O_NONBLOCK keeps a FIFO from hanging the open; regular files ignore it.
  ScopedFd file(::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
    Report(fileName, kOpenFailed);
    return 0;
  }
  // Only a regular file has a size to go by.
  if (!S_ISREG(info.st_mode) || info.st_size < 0) {
    Report(fileName, kSizeFailed);
    return 0;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  slotBuffer.reset();
  if (size > kMaxSourceSize) {
    Report(fileName, kReadFailed);
    return 0;
  }
  slotBuffer.reset(new (std::nothrow) char[size + kBufferTail]);
  std::size_t got = 0;
  if (!slotBuffer || !ReadFully(file.get(), slotBuffer.get(), size, got)) {
    Report(fileName, kReadFailed);
    return 0;
  }
  std::memset(slotBuffer.get() + got, 0, size + kBufferTail - got);
  return got;
}

void CMyFile::Report(const char* fileName, const char* message) {
  toolkit_.MessageBox(std::string(fileName) + "\r\n\r\n" + message, kFileReadCaption,
                      BoxOwner::kNone);
}

}  // namespace zelvan
