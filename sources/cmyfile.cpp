#include "cmyfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platformpaths.h"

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

// Parts small enough to stay in the cache between the read and the caller's work.
constexpr std::size_t kPartSize = 128 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// A block for a whole file. Large blocks are aligned for huge pages, which
// saves most of the page faults of filling them.
char* AllocateBlock(std::size_t size) {
  if (size < kHugePage) return static_cast<char*>(std::malloc(size));
  void* block = nullptr;
  if (::posix_memalign(&block, kHugePage, size) != 0) return nullptr;
  ::madvise(block, size, MADV_HUGEPAGE);  // only advice: a kernel without it just ignores it
  return static_cast<char*>(block);
}

// Reads until `size` bytes are in or the file ends; false on a read error.
bool ReadFully(int fd, char* data, std::size_t size, std::size_t& got,
               const CMyFile::PartRead& partRead) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, std::min(size - got, kPartSize));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (partRead) partRead(data + got, data + got + n, size);
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

CMyFile::CMyFile(std::string path, Toolkit& toolkit) : path_(std::move(path)), toolkit_(toolkit) {}

std::size_t CMyFile::ReadWholeFile(const char* fileName, SourceBuffer& slotBuffer,
                                   const PartRead& partRead) {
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
  slotBuffer.reset(AllocateBlock(size + kBufferTail));
  std::size_t got = 0;
  if (!slotBuffer || !ReadFully(file.get(), slotBuffer.get(), size, got, partRead)) {
    Report(fileName, kReadFailed);
    return 0;
  }
  std::memset(slotBuffer.get() + got, 0, size + kBufferTail - got);
  return got;
}

std::string CMyFile::ChooseFile() {
  OpenFileRequest request;
  request.title = kChooserTitle;
  request.filters = {{"全てのファイル(*.*)", {kEveryFile}},
                     {"テキストファイル(*.txt)", {"*.txt"}},
                     {"ソースファイル(*.c*;*.h*)", {"*.c*", "*.h*"}}};
  request.selectedFilter = 0;
  const std::size_t separator = path_.rfind(kFolderSeparator);
  if (separator == std::string::npos) {
    request.initialFileName = path_;
  } else {
    request.initialFolder = path_.substr(0, separator + 1);
  }
  request.fileMustExist = true;

  std::optional<std::string> chosen = toolkit_.GetOpenFileName(request);
  if (!chosen || chosen->empty()) return {};
  path_ = std::move(*chosen);
  return path_;
}

void CMyFile::Report(const char* fileName, const char* message) {
  toolkit_.MessageBox(std::string(fileName) + "\r\n\r\n" + message, kFileReadCaption,
                      BoxOwner::kNone);
}

}  // namespace zelvan
