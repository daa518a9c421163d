#ifndef ZELVAN_DENYFILE_H
#define ZELVAN_DENYFILE_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace zelvan {

// Makes a file-size limit (RLIMIT_FSIZE) fail the write with EFBIG, which
// DenyFile cuts back cleanly, instead of letting SIGXFSZ kill the process in
// the middle of a line. Every program that writes deny files calls it first.
void IgnoreFileSizeSignal();

// A country's deny file, open for one pass: only ever appended to, and held
// under an exclusive lock so that two copies of the program cannot interleave
// their lines.
class DenyFile {
 public:
  DenyFile() = default;
  ~DenyFile();
  DenyFile(const DenyFile&) = delete;
  DenyFile& operator=(const DenyFile&) = delete;

  // Opens for appending, creating it when missing; false when it cannot be
  // opened, is no regular file (a FIFO would hang the writer), or another
  // process holds its lock.
  bool Open(const std::string& path);

  // Appends all of bytes, which end at a line boundary. On failure the file is
  // cut back to its length after the last successful Write, so no part line
  // is left behind, and false is returned.
  bool Write(std::string_view bytes);

  // False when the system reports that written data may not have been stored.
  bool Close();

  // Why the last Open, Write or Close failed, in the system's words.
  const std::string& error() const { return error_; }

 private:
  void Fail(const char* reason);

  int fd_ = -1;
  off_t committed_ = 0;
  std::string error_;
};

}  // namespace zelvan

#endif  // ZELVAN_DENYFILE_H
