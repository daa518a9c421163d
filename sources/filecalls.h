#ifndef ZELVAN_FILECALLS_H
#define ZELVAN_FILECALLS_H

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace zelvan {

// The calls that move a file's bytes: reading a source, writing a list and
// storing it on disk. The program makes them through Standard(), the
// system's own; a test hands a Write its own FileCalls to have a read come
// short or fail, or a write or a store fail, which no real disk does on
// demand. Each call behaves as the system call of its name, errno included.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t Writev(int fd, const iovec* pieces, int count);
  virtual int Fsync(int fd);

  // The system's calls; safe on any number of threads.
  static FileCalls& Standard();
};

}  // namespace zelvan

#endif  // ZELVAN_FILECALLS_H
