#include "cmyfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "platformpaths.h"

namespace zelvan {
namespace {

class ScopedFd {
 public:
  ScopedFd(FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) calls_.Close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  FileCalls& calls_;
  int fd_;
};

// Parts small enough to stay in the cache between the read and the caller's work.
constexpr std::size_t kPartSize = 128 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

constexpr const char* kNotRegular = "not a regular file";

// A block for a whole file. Large blocks are aligned for huge pages, which
// saves most of the page faults of filling them.
char* AllocateBlock(std::size_t size) {
  if (size < kHugePage) return static_cast<char*>(std::malloc(size));
  void* block = nullptr;
  if (::posix_memalign(&block, kHugePage, size) != 0) return nullptr;
  ::madvise(block, size, MADV_HUGEPAGE);  // only advice: a kernel without it just ignores it
  return static_cast<char*>(block);
}

// Reads until `size` bytes are in or the file ends; false on a read error or
// when partRead fails.
bool ReadFully(FileCalls& calls, int fd, char* data, std::size_t size, std::size_t& got,
               const CMyFile::PartRead& partRead, std::string& reason) {
  got = 0;
  while (got < size) {
    const ssize_t n =
        calls.Pread(fd, data + got, std::min(size - got, kPartSize), static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    if (partRead && !partRead(data + got, data + got + n, size)) {
      reason = kOutOfMemory;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

CMyFile::CMyFile(std::string path, Toolkit& toolkit, FileCalls& calls)
    : path_(std::move(path)), toolkit_(&toolkit), failures_(toolkit), calls_(calls) {}

CMyFile::CMyFile(std::string path, ReadFailures& failures, FileCalls& calls)
    : path_(std::move(path)), toolkit_(nullptr), failures_(failures), calls_(calls) {}

int CMyFile::OpenToRead(const char* fileName, std::size_t& size, bool& tooLarge) {
  tooLarge = false;
  // O_NONBLOCK keeps a FIFO from hanging the open; regular files ignore it.
  const int fd = calls_.Open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  const char* message = nullptr;
  std::string reason;
  if (fd < 0 || calls_.Fstat(fd, &info) != 0) {
    message = kOpenFailed;
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    message = kOpenFailed;
    reason = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode) || info.st_size < 0) {
    // Only a regular file has a size to go by.
    message = kSizeFailed;
    reason = kNotRegular;
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxSourceSize) {
    message = kReadFailed;
    reason = std::strerror(EFBIG);
    tooLarge = true;
  }
  if (message == nullptr) {
    size = static_cast<std::size_t>(info.st_size);
    return fd;
  }
  if (fd >= 0) calls_.Close(fd);
  Report(fileName, message, reason);
  return -1;
}

std::size_t CMyFile::ReadWholeFile(const char* fileName, SourceBuffer& slotBuffer,
                                   const PartRead& partRead) {
  std::size_t size = 0;
  bool tooLarge = false;
  ScopedFd file(calls_, OpenToRead(fileName, size, tooLarge));
  if (file.get() < 0) {
    // A file too large to hold leaves no old block behind either.
    if (tooLarge) slotBuffer.reset();
    return 0;
  }
  slotBuffer.reset();
  slotBuffer.reset(AllocateBlock(size + kBufferTail));
  if (!slotBuffer) {
    Report(fileName, kReadFailed, kOutOfMemory);
    return 0;
  }
  std::size_t got = 0;
  std::string reason;
  bool read = false;
  try {
    read = ReadFully(calls_, file.get(), slotBuffer.get(), size, got, partRead, reason);
  } catch (const std::bad_alloc&) {
    reason = kOutOfMemory;
  }
  if (read && (got != size || !EndsAt(file.get(), size, nullptr, calls_))) {
    read = false;
    reason = kSizeChanged;
  }
  if (!read) {
    slotBuffer.reset();
    Report(fileName, kReadFailed, reason);
    return 0;
  }
  std::memset(slotBuffer.get() + got, 0, size + kBufferTail - got);
  return got;
}

std::optional<LinePieces> CMyFile::OpenInPieces(const char* fileName) {
  std::size_t size = 0;
  bool tooLarge = false;
  const int fd = OpenToRead(fileName, size, tooLarge);
  if (fd < 0) return std::nullopt;
  // Read front to back: the kernel reads further ahead, and a file that is
  // not in the page cache comes in long runs, as for cat. Only a hint.
  calls_.Advise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::optional<LinePieces>(std::in_place, fd, size, calls_);
}

void CMyFile::ReportReadFailure(const char* fileName, const std::string& reason) {
  Report(fileName, kReadFailed, reason);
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

  if (toolkit_ == nullptr) return {};
  std::optional<std::string> chosen = toolkit_->GetOpenFileName(request);
  if (!chosen || chosen->empty()) return {};
  path_ = std::move(*chosen);
  return path_;
}

void CMyFile::Report(const char* fileName, const char* message, const std::string& reason) {
  failures_.ReadFailed({std::string(fileName) + "\r\n\r\n" + message, kFileReadCaption, reason});
}

}  // namespace zelvan
