#ifndef ZELVAN_LISTOUTPUT_H
#define ZELVAN_LISTOUTPUT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "denyfile.h"
#include "filecalls.h"
#include "ipv6record.h"
#include "passoptions.h"
#include "writeresult.h"

namespace zelvan {

class LeftoverSweep;

// What a list's new version lists, per family, as its last sum lines count
// it: what the limits hold against the list it replaces, for the families
// that the options write.
struct ListCounts {
  std::int64_t ipv4Addresses = 0;
  AddressCount ipv6Addresses;
};

// The one writer of a list's file in a Write. It appends to the list under
// the list's lock, cutting back first a line that a killed run left torn;
// or it writes a new file that begins with the Write's provenance and, once
// whole and within the limits, takes the list's place in one step. What
// fails and what it does on the way is told in the result given, with the
// list's path; the rules of DenyFile (links, other users' files, races,
// signals) hold throughout.
class ListOutput {
 public:
  enum class Mode {
    kAppend,       // appended to now
    kAppendAtEnd,  // what is written is held and appended by Finish, all or none
    kReplace,      // a new file that takes the list's place
  };
  ListOutput(std::string path, Mode mode, const PassOptions& options, LeftoverSweep* sweep,
             FileCalls& files);

  bool is_open() const { return holding_ || file_.is_open(); }

  // Opens the list (held: nothing yet). False, with the failure told, when
  // it cannot be opened (or its new file made, or given its provenance).
  bool Open(WriteResult& told);
  // Tells again that the list could not be opened, for a pass that needs it.
  void TellOpenFailure(WriteResult& told);
  // Writes the pieces after what is there, as one write; false, with the
  // failure told, and nothing of them left in the file.
  bool Write(const std::vector<std::string_view>& pieces, WriteResult& told);
  bool Write(const std::vector<std::string>& pieces, WriteResult& told);
  // For a new file: has the system start storing what was written, so that
  // the stores of many lists overlap.
  void StartStoring();

  // For a new file, written whole: holds it against the list it replaces
  // (the limits, and unchanged when the options ask), telling a refusal;
  // Finish does it when not done before. Done while the Write's workers are
  // few, it spares Finish, run for many lists at once, the reads of the old.
  void HoldAgainstOld(const ListCounts& counts, WriteResult& told);

  // Ends the list. Appended to: closed. A new file: put in place when
  // `whole` and its counts are within the limits against the list it
  // replaces (its last sum lines), told unchanged when the options ask and
  // it holds the same lines; else removed, the list kept as it was. Without
  // `storeFolder` the caller stores the folder, once for many lists. What
  // happened to the list, with why when it was refused or failed.
  ListState Finish(bool whole, const ListCounts& counts, WriteResult& told, std::string* why,
                   bool storeFolder = true);

  // The folder whose rename the caller stores when Finish did not.
  std::string Folder() const { return FolderOf(file_.target()); }

 private:
  void Fail(FailureKind kind, WriteResult& told);
  // Opens the list to append to, telling a torn line cut back; false, with
  // the failure told, when it cannot be opened.
  bool OpenToAppend(WriteResult& told);
  // Why the new list may not replace the old one; empty when it may.
  std::string BeyondLimits(const ListCounts& counts, std::string_view head,
                           std::string_view tail) const;

  std::string path_;
  Mode mode_;
  const PassOptions& options_;
  LeftoverSweep* sweep_;
  DenyFile file_;
  // kAppendAtEnd: what was written so far, and whether it may still be.
  std::vector<std::string> held_;
  bool holding_ = false;
  // kReplace: what holding the new file against the old one found.
  bool judged_ = false;
  ListState verdict_ = ListState::kWritten;
  std::string verdictWhy_;
};

}  // namespace zelvan

#endif  // ZELVAN_LISTOUTPUT_H
