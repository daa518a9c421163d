#ifndef ZELVAN_FILECALLS_H
#define ZELVAN_FILECALLS_H

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace zelvan {

// The calls that open and read a source and move a list's bytes to the
// disk. The program makes them through Standard(), the system's own; a test
// hands a Write its own FileCalls to have a read come short or fail, or a
// write or a store fail, which no real disk does on demand, or to serve the
// sources from memory. Each call behaves as the system call of its name,
// errno included; Advise as posix_fadvise.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  virtual int Open(const char* path, int flags);
  virtual int Fstat(int fd, struct stat* info);
  virtual int Advise(int fd, off_t offset, off_t length, int advice);
  virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset);
  virtual int Close(int fd);
  virtual ssize_t Writev(int fd, const iovec* pieces, int count);
  virtual int Fsync(int fd);

  // The system's calls; safe on any number of threads.
  static FileCalls& Standard();
};

}  // namespace zelvan

#endif  // ZELVAN_FILECALLS_H
