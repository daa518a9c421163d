#ifndef ZELVAN_DENYLIST_H
#define ZELVAN_DENYLIST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "denyfile.h"
#include "filecalls.h"
#include "forwardingtoolkit.h"
#include "ipv4record.h"
#include "ipv6record.h"
#include "partmaker.h"
#include "passoptions.h"
#include "setform.h"
#include "sourceslot.h"
#include "temporaryfiles.h"
#include "toolkit.h"

namespace zelvan {

class PieceReader;

inline constexpr const char* kDenyCaption = "Put_motROMData 実行中";
inline constexpr const char* kDenyOpenFailed = "ファイルオープンに失敗しました";
inline constexpr const char* kDenyWriteFailed = "ファイル書き込みに失敗しました";

// False for a code that can be no country code and would change the deny
// file's folder: one holding a folder separator or a NUL byte.
bool IsUsableCountryCode(const std::string& countryCode);

// The box text for a code that IsUsableCountryCode refuses.
std::string RefusedCodeText(const std::string& countryCode);

// Builds deny files from the five source slots and reports to the window.
class DenyList {
 public:
  // The files' bytes are read, written and stored by `files`.
  DenyList(SourceSlots& slots, Toolkit& toolkit, PassOptions options = {},
           FileCalls& files = FileCalls::Standard());
  ~DenyList();
  DenyList(const DenyList&) = delete;
  DenyList& operator=(const DenyList&) = delete;

  // Appends the deny lines of countryCode's records in the slot (1 to 5) and
  // the sum lines to the deny file beside the slot's file, then appends a
  // report to the log pane. Loads the slot first when it is empty. The pass
  // over slot 1 starts the running sums anew.
  void SourcePass(int slot, std::string countryCode);

  // What a Write button runs: the passes over slots 1 to 5, each with a fresh
  // copy of the button's stored code. A code that IsUsableCountryCode refuses
  // gets a box and writes nothing.
  void WriteCommand(const std::string& storedCountryCode);

  // The Write command for every code of letters and digits that owns records
  // of the chosen family in the five slots' files (by the rule of OwnedBy),
  // each into its own deny file, from one read of each file, in pieces:
  // the slots are not loaded. Each code's file is what WriteCommand alone
  // writes for it. The log pane gets one line
  // per code, in byte order, instead of the reports: the code, the deny file,
  // the IPv4 sum and, when IPv6 is written, the IPv6 sum, apart by tabs.
  void WriteAll();

  // One list named `name` (in its own file, as a code's) of every record of
  // all the codes over the five files, as one part with one sum line a
  // family; with merging, the fewest blocks that cover exactly their union,
  // across the registries. The files are read in pieces, not loaded.
  void WriteNamed(const std::string& name, const std::vector<std::string>& codes);

  // A Write that runs out of memory, on any thread, fails with one box
  // that says so; nothing half written stays.

  // IPv4 and IPv6 addresses in the lines that the current Write has left in
  // deny files.
  std::int64_t nSum() const { return nSum_; }
  const AddressCount& ipv6Sum() const { return ipv6Sum_; }
  const std::string& txtOutPath() const { return txtOutPath_; }

 private:
  // Shows why a list cannot be named so (a code, or --name's name), if it
  // cannot: a folder separator or NUL, or no set name for the set forms.
  bool RefusesListName(const std::string& name);
  void WriteAllCodes();
  void WriteNamedList(const std::string& name, const std::vector<std::string>& codes);
  // Tells of a list of a line-by-line form longer than options_.longList.
  void NoteLongList(const std::string& path, std::size_t blocks);
  // Appends the one load of the Write's sets to each of its deny files.
  void WriteSets(const std::string& countryCode);
  // The one line for a Write that ran out of memory, on any thread: it fails
  // as a whole, and what it held is dropped.
  void FailForMemory();
  // The threads that read files in pieces, made when first needed.
  PieceReader& Reader();
  struct StreamedSlot;
  // Reads the code's records from the files of the slots, all at once and
  // in pieces, for their streamed passes to take; the boxes of a file wait
  // for its pass.
  void ReadStreamed(const std::vector<int>& slotNumbers, const std::string& countryCode);
  // Drops what the passes of a Write that ended early did not take.
  void ForgetStreamed();
  // The deny file of the code beside the slot's file or in the out folder.
  std::string DenyPathOf(const SourceSlot& slot, const std::string& countryCode) const;
  // The file a pass writes: its own, or the Write's replacement; nullptr
  // when it cannot be opened (already reported).
  DenyFile* OpenDenyFile(DenyFile& own);
  // Puts the Write's replacements in place, or removes them when not `whole`.
  void FinishReplacements(bool whole);
  // Hands pending_'s lines to the file once they fill a chunk; false when that failed.
  bool FlushFull(DenyFile& file);
  // Hands pending_'s lines to the file; the sums then count its addresses.
  bool Flush(DenyFile& file);
  void Fail(const char* text, const DenyFile& file);

  // Forwards to the window and counts the failures shown, so that a Write
  // knows whether all of it went well.
  class CountingToolkit : public ForwardingToolkit {
   public:
    using ForwardingToolkit::ForwardingToolkit;
    void MessageBox(const std::string& text, const std::string& caption, BoxOwner owner) override {
      ++failures_;
      ForwardingToolkit::MessageBox(text, caption, owner);
    }
    void FailureBox(const std::string& text, const std::string& caption, BoxOwner owner,
                    const std::string& detail) override {
      ++failures_;
      ForwardingToolkit::FailureBox(text, caption, owner, detail);
    }
    int failures() const { return failures_; }

   private:
    int failures_ = 0;
  };

  SourceSlots& slots_;
  CountingToolkit toolkit_;
  PassOptions options_;
  FileCalls& files_;
  std::int64_t nSum_ = 0;
  AddressCount ipv6Sum_;
  std::string txtOutPath_;
  // The current pass's part. Kept between passes so that a pass allocates
  // nothing per line.
  Part pending_;
  PartMaker maker_;
  std::unique_ptr<PieceReader> reader_;
  // A Write's replacements, by deny file, and the reports of its passes,
  // shown once the replacements are in place.
  std::map<std::string, std::unique_ptr<DenyFile>> replacements_;
  std::string heldReports_;
  LeftoverSweep sweep_;
  // Block lines that the current Write has written, for the long-list notice.
  std::size_t writtenBlocks_ = 0;
  // The set forms' ranges of the current Write, by deny file.
  std::map<std::string, SetRanges> setRanges_;
  // What the current Write's streamed passes take, read ahead, by slot.
  std::map<int, StreamedSlot> streamed_;
};

}  // namespace zelvan

#endif  // ZELVAN_DENYLIST_H
