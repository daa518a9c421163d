#include "denyfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zelvan {
namespace {

// The process's file mode mask. The kernel shows it in /proc: asking umask()
// sets it for a moment, and a file that another thread makes meanwhile, or
// its mask read back, would be open to everyone.
mode_t ProcessUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  static std::mutex asking;
  const std::lock_guard<std::mutex> lock(asking);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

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
  // O_CREAT only when the file is missing: it locks the whole folder, which
  // many files opened at once in one folder would wait for.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  fd_ = ::open(path.c_str(), kFlags);
  if (fd_ < 0 && errno == ENOENT) fd_ = ::open(path.c_str(), kFlags | O_CREAT, 0666);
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

bool DenyFile::OpenReplacement(const std::string& path) {
  Close();
  error_.clear();
  target_ = path;
  // A link stays a link: the file it names is the one replaced.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real != nullptr) {
    target_ = real;
    std::free(real);
  }
  if (!LockTarget()) {
    Close();
    return false;
  }
  const std::string folder = FolderOf(target_);
  // Hidden, so that a server's "*.deny" include never takes it up.
  std::string pattern = folder + "." + target_.substr(folder.size()) + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail(std::strerror(errno));
    Close();
    return false;
  }
  replacement_ = pattern;
  committed_ = 0;
  return true;
}

bool DenyFile::LockTarget() {
  // Waits up to about two seconds: a pass holds the lock for milliseconds.
  for (int attempt = 0; attempt < 200; ++attempt) {
    targetFd_ = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (targetFd_ < 0) {
      if (errno == ENOENT) return true;
      Fail(std::strerror(errno));
      return false;
    }
    struct stat held {};
    if (::fstat(targetFd_, &held) != 0 || !S_ISREG(held.st_mode)) {
      Fail(S_ISREG(held.st_mode) ? std::strerror(errno) : "not a regular file");
      return false;
    }
    if (::flock(targetFd_, LOCK_EX | LOCK_NB) == 0) {
      // The file may have been replaced while we waited; then lock the new one.
      struct stat now {};
      if (::stat(target_.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
          now.st_ino == held.st_ino)
        return true;
    } else if (errno != EWOULDBLOCK) {
      Fail(std::strerror(errno));
      return false;
    } else {
      ::usleep(10000);
    }
    ::close(targetFd_);
    targetFd_ = -1;
  }
  Fail("locked by another process");
  return false;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool StoreFolder(const std::string& folder, std::string& error) {
  const int folderFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool stored = folderFd >= 0 && ::fsync(folderFd) == 0;
  if (!stored) error = std::strerror(errno);
  if (folderFd >= 0) ::close(folderFd);
  return stored;
}

bool DenyFile::Commit(bool storeFolder) {
  struct stat old {};
  bool ok = true;
  if (targetFd_ >= 0 && ::fstat(targetFd_, &old) == 0) {
    ok = ::fchmod(fd_, old.st_mode & 07777) == 0;
    if (ok && ::geteuid() == 0) ok = ::fchown(fd_, old.st_uid, old.st_gid) == 0;
  } else {
    ok = ::fchmod(fd_, 0666 & ~ProcessUmask()) == 0;
  }
  ok = ok && ::fsync(fd_) == 0;
  if (!ok) Fail(std::strerror(errno));
  const int result = ::close(fd_);
  fd_ = -1;
  if (ok && result != 0) {
    Fail(std::strerror(errno));
    ok = false;
  }
  if (ok && ::rename(replacement_.c_str(), target_.c_str()) != 0) {
    Fail(std::strerror(errno));
    ok = false;
  }
  if (!ok) {
    RemoveReplacement();
    return false;
  }
  replacement_.clear();
  // The rename itself is stored with the folder.
  std::string reason;
  if (storeFolder && !StoreFolder(FolderOf(target_), reason)) {
    Fail(reason.c_str());
    return false;
  }
  return true;
}

void DenyFile::RemoveReplacement() {
  if (replacement_.empty()) return;
  ::unlink(replacement_.c_str());
  replacement_.clear();
}

bool DenyFile::Write(std::string_view bytes) {
  return Write(std::vector<std::string_view>{bytes});
}

bool DenyFile::Write(const std::vector<std::string_view>& pieces) {
  // Many pieces go in one call each time, as many as the system takes.
  std::vector<iovec> left;
  left.reserve(pieces.size());
  off_t total = 0;
  for (const std::string_view bytes : pieces) {
    if (bytes.empty()) continue;
    left.push_back({const_cast<char*>(bytes.data()), bytes.size()});
    total += static_cast<off_t>(bytes.size());
  }
  std::size_t first = 0;
  while (first < left.size()) {
    const auto count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd_, left.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? std::strerror(errno) : "nothing could be written");
      if (::ftruncate(fd_, committed_) != 0) {
        // Devices and pipes cannot be cut back; there is nothing to undo there.
      }
      return false;
    }
    // Passes over what went in; a piece written in part goes on from there.
    auto done = static_cast<std::size_t>(n);
    while (done > 0 && done >= left[first].iov_len)
      done -= left[first++].iov_len;
    if (done > 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
  committed_ += total;
  return true;
}

bool DenyFile::Close() {
  int result = 0;
  if (fd_ >= 0) {
    result = ::close(fd_);
    fd_ = -1;
    if (result != 0) Fail(std::strerror(errno));
  }
  RemoveReplacement();
  if (targetFd_ >= 0) {
    ::close(targetFd_);
    targetFd_ = -1;
  }
  return result == 0;
}

}  // namespace zelvan
