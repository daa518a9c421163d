#ifndef ZELVAN_TEMPORARYFILES_H
#define ZELVAN_TEMPORARYFILES_H

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace zelvan {

// The hidden name of a deny file's replacement while it is written:
// "." + the deny file's name (of any form) + "." + six letters or digits. Hidden, so that
// a server's "*.deny" include never takes it up.
bool IsReplacementName(const std::string& name);

// Creates a new file with a replacement name for `denyName` in the folder
// `folderFd`, locked for as long as it is open, so that another run can tell
// it is in use, and known to the signal handler from before it exists (see
// RememberReplacement; `handle` is for ForgetReplacement). Gives the open
// file and sets `name`; -1 with errno set when it cannot be made.
int CreateReplacement(int folderFd, const std::string& denyName, std::string& name, int& handle);

// Keeps the replacement `name` in folder `folderFd` known until Forget, so
// that a signal handler can remove it. Gives a handle for Forget, or -1 when
// too many are known at once (the file is then only cleaned by a later run).
int RememberReplacement(int folderFd, const std::string& name);
void ForgetReplacement(int handle);

// From now on SIGTERM, SIGINT and SIGHUP first remove the replacements that
// are being written, then end the process as the signal would.
void RemoveTemporaryFilesOnSignals();

// Removes the replacements that earlier runs left in folders: files of the
// effective user with a replacement name that no run holds locked and that
// were last written a while ago. One sweep looks at each folder once (a run
// has one), so later calls for it give 0; safe on several threads at once.
class LeftoverSweep {
 public:
  // Gives how many files it removed from the folder.
  int Sweep(int folderFd);

 private:
  std::mutex mutex_;
  std::set<std::pair<dev_t, ino_t>> seen_;
};

}  // namespace zelvan

#endif  // ZELVAN_TEMPORARYFILES_H
