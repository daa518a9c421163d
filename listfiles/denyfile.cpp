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
#include <cstring>
#include <mutex>

#include "temporaryfiles.h"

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

void DenyFile::Fail(const char* reason) {
  if (error_.empty()) error_ = reason;
}

bool DenyFile::FindDenyFile(const std::string& path) {
  std::string folder = FolderOf(path);
  std::string name = path.substr(folder.size());
  // As many links in a row as the kernel follows.
  for (int link = 0; link <= 40; ++link) {
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (folderFd_ < 0 || ::fstat(folderFd_, &info) != 0) {
      Fail(std::strerror(errno));
      return false;
    }
    folder_.owner = info.st_uid;
    folder_.shared = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_uid != ::geteuid();
    name_ = name;
    target_ = folder + name;
    if (name.empty() || name == "." || name == "..") {
      Fail("not a regular file");
      return false;
    }
    struct stat entry {};
    if (::fstatat(folderFd_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return true;
      Fail(std::strerror(errno));
      return false;
    }
    if (!S_ISLNK(entry.st_mode)) return true;
    // The kernel's protected_symlinks rule, kept whatever the kernel is set to.
    const bool stickyAndOpen = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    if (stickyAndOpen && entry.st_uid != ::geteuid() && entry.st_uid != info.st_uid) {
      Fail("a link of another user in a sticky folder that everyone can write to; not followed");
      return false;
    }
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(folderFd_, name.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
      Fail(length < 0 ? std::strerror(errno) : "the link names no file");
      return false;
    }
    const std::string linked(text.data(), static_cast<std::size_t>(length));
    folder = linked[0] == '/' ? FolderOf(linked) : folder + FolderOf(linked);
    name = linked.substr(FolderOf(linked).size());
  }
  Fail(std::strerror(ELOOP));
  return false;
}

bool DenyFile::MayWrite(const struct stat& file) {
  if (!S_ISREG(file.st_mode)) {
    Fail("not a regular file");
    return false;
  }
  if (!folder_.shared) return true;
  // Another user could have linked a file of ours here, or made this one to
  // have it written as us.
  if (file.st_nlink > 1) {
    Fail("has more than one name (a hard link) in a folder that others can write to; refused");
    return false;
  }
  if (file.st_uid != ::geteuid()) {
    Fail("belongs to another user in a folder that others can write to; refused");
    return false;
  }
  return true;
}

bool DenyFile::IsStillNamed(int fd, struct stat& held) {
  struct stat named {};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
         ::fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool DenyFile::Open(const std::string& path) {
  Close();
  error_.clear();
  cutBack_ = 0;
  if (!FindDenyFile(path)) {
    Close();
    return false;
  }
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
  // O_CREAT only when the file is missing: it locks the whole folder, which
  // many files opened at once in one folder would wait for. Read access lets
  // an unfinished last line be found.
  int access = O_RDWR;
  const int flags = O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  // A replacement that lands between the open and the lock is opened anew.
  for (int attempt = 0; attempt < 100 && error_.empty(); ++attempt) {
    fd_ = ::openat(folderFd_, name_.c_str(), access | flags);
    if (fd_ < 0 && errno == EACCES && access == O_RDWR) {
      access = O_WRONLY;
      fd_ = ::openat(folderFd_, name_.c_str(), access | flags);
    }
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = ::openat(folderFd_, name_.c_str(), access | flags | O_CREAT | O_EXCL, 0666);
      if (fd_ < 0 && errno == EEXIST) continue;
    }
    if (fd_ < 0) {
      Fail(errno == ELOOP ? "became a link while it was opened; not followed"
                          : std::strerror(errno));
      break;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      Fail(std::strerror(errno));
    } else if (MayWrite(info)) {
      if (beforeLock_) beforeLock_();
      if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        Fail(errno == EWOULDBLOCK ? "locked by another process" : std::strerror(errno));
      } else if (IsStillNamed(fd_, info)) {
        committed_ = info.st_size;
        if (access == O_RDWR && !CutBackUnfinishedLine(info.st_size)) break;
        return true;
      }
    }
    ::close(fd_);
    fd_ = -1;
  }
  Fail("replaced again and again while it was opened");
  Close();
  return false;
}

bool DenyFile::CutBackUnfinishedLine(off_t size) {
  char last = '\n';
  if (size == 0 || (::pread(fd_, &last, 1, size - 1) == 1 && last == '\n')) return true;
  // A killed run can stop in the middle of a line; the server would refuse
  // the line that the next part's first line completes.
  std::vector<char> block(64 * 1024);
  off_t end = size;
  off_t keep = 0;
  while (end > 0 && keep == 0) {
    const off_t start =
        end > static_cast<off_t>(block.size()) ? end - static_cast<off_t>(block.size()) : 0;
    const ssize_t got = ::pread(fd_, block.data(), static_cast<std::size_t>(end - start), start);
    if (got != end - start) {
      Fail(got < 0 ? std::strerror(errno) : "the file changed while it was read");
      return false;
    }
    for (off_t i = got; i > 0 && keep == 0; --i)
      if (block[static_cast<std::size_t>(i - 1)] == '\n') keep = start + i;
    end = start;
  }
  if (::ftruncate(fd_, keep) != 0) {
    Fail(std::strerror(errno));
    return false;
  }
  cutBack_ = size - keep;
  committed_ = keep;
  return true;
}

bool DenyFile::OpenReplacement(const std::string& path, LeftoverSweep* sweep) {
  Close();
  error_.clear();
  leftoversRemoved_ = 0;
  if (!FindDenyFile(path) || !LockTarget()) {
    Close();
    return false;
  }
  if (sweep != nullptr) leftoversRemoved_ = sweep->Sweep(folderFd_);
  fd_ = CreateReplacement(folderFd_, name_, replacement_, replacementSlot_);
  if (fd_ < 0) {
    Fail(std::strerror(errno));
    replacement_.clear();
    Close();
    return false;
  }
  committed_ = 0;
  return true;
}

bool DenyFile::LockTarget() {
  // Waits up to about two seconds: a pass holds the lock for milliseconds.
  for (int attempt = 0; attempt < 200; ++attempt) {
    targetFd_ = ::openat(folderFd_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (targetFd_ < 0) {
      if (errno == ENOENT) return true;
      Fail(errno == ELOOP ? "became a link while it was opened; not followed"
                          : std::strerror(errno));
      return false;
    }
    struct stat held {};
    if (::fstat(targetFd_, &held) != 0) {
      Fail(std::strerror(errno));
      return false;
    }
    if (!MayWrite(held)) return false;
    if (::flock(targetFd_, LOCK_EX | LOCK_NB) == 0) {
      // The file may have been replaced while we waited; then lock the new one.
      if (IsStillNamed(targetFd_, held)) return true;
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

bool StoreFolder(const std::string& folder, std::string& error, FileCalls& calls) {
  const int folderFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool stored = folderFd >= 0 && calls.Fsync(folderFd) == 0;
  if (!stored) error = std::strerror(errno);
  if (folderFd >= 0) ::close(folderFd);
  return stored;
}

void DenyFile::StartStoring() {
  // Only a hint: where the system has no such call, Commit stores it all.
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool DenyFile::Commit(bool storeFolder) {
  struct stat old {};
  bool ok = true;
  if (targetFd_ >= 0 && ::fstat(targetFd_, &old) == 0) {
    // Never set-ID: a list is no program.
    ok = ::fchmod(fd_, old.st_mode & 0777) == 0;
    if (ok && ::geteuid() == 0) ok = ::fchown(fd_, old.st_uid, old.st_gid) == 0;
  } else {
    ok = ::fchmod(fd_, 0666 & ~ProcessUmask()) == 0;
  }
  ok = ok && calls_.Fsync(fd_) == 0;
  // The new file stays open, and so locked, until it has its name: a run
  // that removes what killed runs left must not take it.
  ok = ok && ::renameat(folderFd_, replacement_.c_str(), folderFd_, name_.c_str()) == 0;
  if (!ok) Fail(std::strerror(errno));
  if (ok) {
    ForgetReplacement(replacementSlot_);
    replacementSlot_ = -1;
    replacement_.clear();
  }
  const int result = ::close(fd_);
  fd_ = -1;
  if (ok && result != 0) Fail(std::strerror(errno));
  if (!ok) {
    RemoveReplacement();
    return false;
  }
  // The rename itself is stored with the folder.
  if (storeFolder && calls_.Fsync(folderFd_) != 0) {
    Fail(std::strerror(errno));
    return false;
  }
  return result == 0;
}

void DenyFile::RemoveReplacement() {
  if (replacement_.empty()) return;
  ::unlinkat(folderFd_, replacement_.c_str(), 0);
  ForgetReplacement(replacementSlot_);
  replacementSlot_ = -1;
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
    const ssize_t n = calls_.Writev(fd_, left.data() + first, count);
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
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
  return result == 0;
}

}  // namespace zelvan
