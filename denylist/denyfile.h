#ifndef ZELVAN_DENYFILE_H
#define ZELVAN_DENYFILE_H

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// Makes a file-size limit (RLIMIT_FSIZE) fail the write with EFBIG, which
// DenyFile cuts back cleanly, instead of letting SIGXFSZ kill the process in
// the middle of a line. Every program that writes deny files calls it first.
void IgnoreFileSizeSignal();

// The folder part of path, up to and with its last '/'; empty when it has none.
std::string FolderOf(const std::string& path);

// Stores the folder (the current one when empty) on disk, so that a rename
// in it survives a crash; one call after many renames in one folder does for
// all. False, with the reason in `error`, when it fails.
bool StoreFolder(const std::string& folder, std::string& error);

// A country's deny file, open for one pass: only ever appended to, and held
// under an exclusive lock so that two copies of the program cannot interleave
// their lines. Or, as a replacement, a new file that takes the deny file's
// place in one step once it is whole.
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

  // Opens a new, empty file in the folder of the deny file at `path` (of the
  // file a link there names), which Commit puts in its place; until then the
  // deny file stays as it is. The lock of an existing deny file is held
  // meanwhile, waiting a little for a pass that holds it, so that no
  // appending copy loses its lines half way. False as Open.
  bool OpenReplacement(const std::string& path);

  // For a replacement: stores the new file on disk with the old one's
  // permission bits (and, as root, its owner and group) or else the usual
  // mode, renames it over the deny file and, unless told not to, stores the
  // folder (see StoreFolder). False, with the new file removed and the deny
  // file as it was, when any step before the rename fails.
  bool Commit(bool storeFolder = true);

  // The deny file that a replacement takes the place of.
  const std::string& target() const { return target_; }

  // Appends all of bytes, which end at a line boundary. On failure the file is
  // cut back to its length after the last successful Write, so no part line
  // is left behind, and false is returned.
  bool Write(std::string_view bytes);
  // Appends the pieces one after the other as one Write: on failure none of
  // them stays.
  bool Write(const std::vector<std::string_view>& pieces);

  // False when the system reports that written data may not have been stored.
  // A replacement not committed is removed.
  bool Close();

  bool is_open() const { return fd_ >= 0; }

  // Why the last Open, Write or Close failed, in the system's words.
  const std::string& error() const { return error_; }

 private:
  void Fail(const char* reason);
  // Takes the lock of the deny file at target_, when there is one.
  bool LockTarget();
  void RemoveReplacement();

  int fd_ = -1;
  off_t committed_ = 0;
  std::string error_;
  // A replacement: the new file's name, and the deny file that it replaces.
  std::string replacement_;
  std::string target_;
  int targetFd_ = -1;  // the deny file, for its lock and its mode
};

}  // namespace zelvan

#endif  // ZELVAN_DENYFILE_H
