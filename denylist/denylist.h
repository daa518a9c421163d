#ifndef ZELVAN_DENYLIST_H
#define ZELVAN_DENYLIST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filecalls.h"
#include "ipv6record.h"
#include "passoptions.h"
#include "plan.h"
#include "sourceslot.h"
#include "writeresult.h"

namespace zelvan {

// False for a code that can be no country code and would change the deny
// file's folder: one holding a folder separator or a NUL byte.
bool IsUsableCountryCode(const std::string& countryCode);

// Builds deny files from the five source slots. It shows nothing: each Write
// returns what it did, for the front end to show (see ShowResult).
class DenyList {
 public:
  // The files' bytes are read, written and stored by `files`.
  DenyList(SourceSlots& slots, PassOptions options = {}, FileCalls& files = FileCalls::Standard());
  ~DenyList();
  DenyList(const DenyList&) = delete;
  DenyList& operator=(const DenyList&) = delete;

  // Carries the plan out: its lists written, and what happened to them.
  WriteResult Write(const Plan& plan);

  // Appends the deny lines of countryCode's records in the slot (1 to 5) and
  // the sum lines to the deny file beside the slot's file, and reports it.
  // Loads the slot first when it is empty. The pass over slot 1 starts the
  // running sums anew.
  WriteResult SourcePass(int slot, std::string countryCode);

  // What a Write button runs (Plan::OneCode): the passes over slots 1 to 5,
  // each with a fresh copy of the button's stored code. A code that
  // IsUsableCountryCode refuses fails and writes nothing.
  WriteResult WriteCommand(const std::string& storedCountryCode);

  // Plan::EveryCode: the Write command for every code of letters and digits that owns records
  // of the chosen family in the five slots' files (by the rule of OwnedBy),
  // each into its own deny file, from one read of each file, in pieces:
  // the slots are not loaded. Each code's file is what WriteCommand alone
  // writes for it. Each code gets a CodeLine instead of the reports, in byte
  // order.
  WriteResult WriteAll();

  // Plan::Named: one list named `name` (in its own file, as a code's) of every record of
  // all the codes over the five files, as one part with one sum line a
  // family; with merging, the fewest blocks that cover exactly their union,
  // across the registries. The files are read in pieces, not loaded.
  WriteResult WriteNamed(const std::string& name, const std::vector<std::string>& codes);

  // A Write that runs out of memory, on any thread, fails with one failure
  // that says so; nothing half written stays.

  // IPv4 and IPv6 addresses in the lines that the current Write has left in
  // deny files.
  std::int64_t nSum() const;
  const AddressCount& ipv6Sum() const;
  const std::string& txtOutPath() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelvan

#endif  // ZELVAN_DENYLIST_H
