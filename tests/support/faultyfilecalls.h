#ifndef ZELVAN_TESTS_FAULTYFILECALLS_H
#define ZELVAN_TESTS_FAULTYFILECALLS_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "filecalls.h"

namespace zelvan::testing {

// The path of an open file, as the kernel names it.
inline std::string PathOfFd(int fd) {
  std::vector<char> text(PATH_MAX + 1);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
  return length > 0 ? std::string(text.data(), static_cast<std::size_t>(length)) : std::string();
}

// The system's file calls, made to come short or fail as a test says: what
// a disk or a network file system may do, but never on demand. The faults
// pick their files by path; safe on several threads at once.
class FaultyFileCalls : public FileCalls {
 public:
  // Bytes that one read or write moves at most; 0: as many as asked.
  std::size_t mostPerCall = 0;
  // Reads of the files that this picks fail with readError when they start
  // in [readFailsFrom, readFailsTo).
  std::function<bool(const std::string& path)> readFails;
  off_t readFailsFrom = 0;
  off_t readFailsTo = std::numeric_limits<off_t>::max();
  int readError = EIO;
  // Writes to the files that this picks fail with writeError.
  std::function<bool(const std::string& path)> writeFails;
  int writeError = ENOSPC;
  // Stores of the files (or folders) that this picks fail with EIO.
  std::function<bool(const std::string& path)> storeFails;

  // How many calls failed on purpose.
  int faults() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
  }

  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    if (offset >= readFailsFrom && offset < readFailsTo && Picks(readFails, fd))
      return Fault(readError);
    return FileCalls::Pread(fd, buffer, Most(count), offset);
  }

  ssize_t Writev(int fd, const iovec* pieces, int count) override {
    if (Picks(writeFails, fd)) return Fault(writeError);
    if (mostPerCall == 0 || count == 0) return FileCalls::Writev(fd, pieces, count);
    // The first piece alone, cut short: what a write that the system stops
    // early leaves.
    const iovec first = {pieces[0].iov_base, Most(pieces[0].iov_len)};
    return FileCalls::Writev(fd, &first, 1);
  }

  int Fsync(int fd) override {
    if (Picks(storeFails, fd)) return static_cast<int>(Fault(EIO));
    return FileCalls::Fsync(fd);
  }

 private:
  std::size_t Most(std::size_t count) const {
    return mostPerCall == 0 ? count : std::min(count, mostPerCall);
  }
  static bool Picks(const std::function<bool(const std::string&)>& fails, int fd) {
    return fails && fails(PathOfFd(fd));
  }
  ssize_t Fault(int error) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++faults_;
    }
    errno = error;
    return -1;
  }

  mutable std::mutex mutex_;
  int faults_ = 0;
};

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_FAULTYFILECALLS_H
