#ifndef ZELVAN_DENYFILE_H
#define ZELVAN_DENYFILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filecalls.h"

namespace zelvan {

class LeftoverSweep;

// Makes a file-size limit (RLIMIT_FSIZE) fail the write with EFBIG, which
// DenyFile cuts back cleanly, instead of letting SIGXFSZ kill the process in
// the middle of a line. Every program that writes deny files calls it first.
void IgnoreFileSizeSignal();

// The folder part of path, up to and with its last '/'; empty when it has none.
std::string FolderOf(const std::string& path);

// Stores the folder (the current one when empty) on disk, so that a rename
// in it survives a crash; one call after many renames in one folder does for
// all. False, with the reason in `error`, when it fails.
bool StoreFolder(const std::string& folder, std::string& error,
                 FileCalls& calls = FileCalls::Standard());

// A country's deny file, open for one pass: only ever appended to, and held
// under an exclusive lock so that two copies of the program cannot interleave
// their lines. Or, as a replacement, a new file that takes the deny file's
// place in one step once it is whole.
//
// Deny files often lie in folders that other accounts can write to, and the
// program often runs as root. So the folder is opened once and every step is
// taken relative to it, never through a name resolved twice; a link as the
// deny file is followed only where the kernel's protected_symlinks rule would
// follow it (the link is the effective user's or the folder owner's, or the
// folder is not sticky and world-writable), whatever the kernel is set to;
// and in a folder that others can write to, a deny file with more than one
// name or of another owner is refused. Each refusal fails the open, with the
// reason, and touches nothing.
class DenyFile {
 public:
  // The file's bytes are written and stored by `calls`.
  explicit DenyFile(FileCalls& calls = FileCalls::Standard()) : calls_(calls) {}
  ~DenyFile();
  DenyFile(const DenyFile&) = delete;
  DenyFile& operator=(const DenyFile&) = delete;

  // Opens for appending, creating it when missing; false when it cannot be
  // opened, is refused (see above), is no regular file (a FIFO would hang
  // the writer), or another process holds its lock. A file that a killed
  // run left ending in part of a line is first cut back to its last whole
  // line (see cutBack()).
  bool Open(const std::string& path);

  // Opens a new, empty file in the folder of the deny file at `path` (of the
  // file a link there names), which Commit puts in its place; until then the
  // deny file stays as it is. The lock of an existing deny file is held
  // meanwhile, waiting a little for a pass that holds it, so that no
  // appending copy loses its lines half way. The new file is removed if the
  // process is ended by SIGTERM, SIGINT or SIGHUP (see
  // RemoveTemporaryFilesOnSignals); with a sweep, new files that killed runs
  // left in the folder are removed first (see leftoversRemoved()). False as
  // Open.
  bool OpenReplacement(const std::string& path, LeftoverSweep* sweep = nullptr);

  // For a replacement: has the system start storing what was written, so
  // that a later Commit mostly waits for what is under way; the stores of
  // many files then overlap instead of taking one turn each.
  void StartStoring();

  // For a replacement: stores the new file on disk with the old one's
  // permission bits (never set-ID ones) and, as root, its owner and group,
  // or else the usual mode, renames it over the deny file and, unless told
  // not to, stores the folder (see StoreFolder). False, with the new file
  // removed and the deny file as it was, when any step before the rename fails.
  bool Commit(bool storeFolder = true);

  // The deny file that a replacement takes the place of.
  const std::string& target() const { return target_; }

  // For a replacement: the deny file it takes the place of, open to read
  // (-1 when there is none: a new list), and the new file itself.
  int oldFd() const { return targetFd_; }
  int newFd() const { return fd_; }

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

  // Bytes of an unfinished last line that Open cut from the file.
  off_t cutBack() const { return cutBack_; }
  // New files of killed runs that OpenReplacement removed from the folder.
  int leftoversRemoved() const { return leftoversRemoved_; }

  // For tests: runs between opening the deny file and taking its lock, where
  // another process may replace it.
  void SetBeforeLockForTest(std::function<void()> hook) { beforeLock_ = std::move(hook); }

 private:
  void Fail(const char* reason);
  void Fail(const std::string& reason) { Fail(reason.c_str()); }
  // Opens the folder that holds the deny file at `path`, following links as
  // the class comment says, and leaves it in folderFd_, its name in name_ and
  // its path in target_.
  bool FindDenyFile(const std::string& path);
  // Refuses a deny file that a shared folder makes unsafe to write.
  bool MayWrite(const struct stat& file);
  // Takes the lock of the deny file at target_, when there is one.
  bool LockTarget();
  // Whether `fd` is still the file that the deny file's name refers to;
  // `held` gets its state, as it is now under the lock.
  bool IsStillNamed(int fd, struct stat& held);
  bool CutBackUnfinishedLine(off_t size);
  void RemoveReplacement();

  FileCalls& calls_;
  int fd_ = -1;
  off_t committed_ = 0;
  std::string error_;
  int folderFd_ = -1;
  struct FolderFacts {
    uid_t owner = 0;
    bool shared = false;  // others than the effective user can write to it
  } folder_;
  std::string name_;  // the deny file's name in its folder
  std::string target_;
  // A replacement: the new file's name in the folder, and the deny file.
  std::string replacement_;
  int replacementSlot_ = -1;
  int targetFd_ = -1;  // the deny file, for its lock and its mode
  off_t cutBack_ = 0;
  int leftoversRemoved_ = 0;
  std::function<void()> beforeLock_;
};

}  // namespace zelvan

#endif  // ZELVAN_DENYFILE_H
