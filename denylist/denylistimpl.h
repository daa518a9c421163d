#ifndef ZELVAN_DENYLISTIMPL_H
#define ZELVAN_DENYLISTIMPL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "denyfile.h"
#include "denylist.h"
#include "filecalls.h"
#include "ipv6record.h"
#include "listoutput.h"
#include "partmaker.h"
#include "passoptions.h"
#include "setform.h"
#include "sourceslot.h"
#include "temporaryfiles.h"
#include "writeresult.h"

namespace zelvan {

class PieceReader;

// What a DenyList holds between its Writes and in the middle of one.
struct DenyList::Impl {
  Impl(SourceSlots& slots, PassOptions options, FileCalls& files);
  ~Impl();

  // A source's read failures go into the Write's result, in turn.
  class Reads : public ReadFailures {
   public:
    explicit Reads(WriteResult& result) : result_(result) {}
    void ReadFailed(const ReadFailure& failure) override {
      result_.Add(Failure{FailureKind::kRead, {}, {}, failure});
    }

   private:
    WriteResult& result_;
  };

  // Makes what a Write needs as it starts: the provenance of its lists.
  void StartWrite();
  // Takes the Write's result so far, leaving it empty for the next.
  WriteResult TakeResult();
  // Failures the current Write has met.
  std::size_t Failures() const;

  void SourcePass(int slot, std::string countryCode);
  void WriteCommand(const std::string& storedCountryCode);
  void WriteAll();
  void WriteNamed(const std::string& name, const std::vector<std::string>& codes);

  // Fails a list that cannot be named so (a code, or --name's name), if it
  // cannot: a folder separator or NUL, or no set name for the set forms.
  bool RefusesListName(const std::string& name);
  // Why the form cannot name a list `name` (a set form's sets), or nullptr.
  const char* NameProblemOf(const std::string& name) const;
  // Whether the Write's lists are replaced: when the options ask, and a
  // document always, as it is written whole at the end.
  bool Replaces() const;
  void WriteAllCodes();
  void WriteNamedList(const std::string& name, const std::vector<std::string>& codes);
  // Tells of a list of a line-by-line form longer than options_.longList.
  void NoteLongList(const std::string& path, std::size_t blocks);
  // Ends each list of the Write with what comes from all its parts: the one
  // load of its sets, or its document.
  void WriteSets(const std::string& countryCode);
  // What ends a list at `path` named `name` from all its parts' ranges, for
  // each of its files: a set form's sets, for the list's own file; a
  // document, for its file, or its family's files. False, with why, when it
  // cannot be made (a set too large for its tool).
  struct ListEnd {
    std::string path;
    std::vector<std::string> pieces;
    SetElements elements;
    DocumentCounts counts;
  };
  bool EndOfList(const std::string& path, const std::string& name, SetRanges& ranges,
                 WorkerPool* pool, std::vector<ListEnd>& ends, std::string* why) const;
  // The one failure for a Write that ran out of memory, on any thread: it
  // fails as a whole, and what it held is dropped.
  void FailForMemory();
  // The threads that read files in pieces, made when first needed.
  PieceReader& Reader();
  struct StreamedSlot;
  // Reads the code's records from the files of the slots, all at once and
  // in pieces, for their streamed passes to take; the failures of a file
  // wait for its pass.
  void ReadStreamed(const std::vector<int>& slotNumbers, const std::string& countryCode);
  // Drops what the passes of a Write that ended early did not take.
  void ForgetStreamed();
  // The deny file of the code beside the slot's file or in the out folder.
  std::string DenyPathOf(const SourceSlot& slot, const std::string& countryCode) const;
  // For a form of a file per family: the family's own file of the list at
  // `path` named `name`; `path` itself for the others.
  std::string FamilyPathOf(const std::string& path, const std::string& name, bool ipv6) const;
  // The file a report names for the list at `path`: the first family's
  // file, for a form of a file per family.
  std::string ShownPathOf(const std::string& path, const std::string& name) const;
  // What the log pane is told of the pass whose part is pending_, for the
  // list shown at `path`: the part's records passed over, the sums so far.
  PassFacts FactsOf(const std::string& code, const std::string& path) const;
  // Whether the Write's lists outlive a pass: replaced, or, for the set
  // forms, appended to at the end, all or none.
  bool ListsOutlivePasses() const;
  // The list a pass writes: its own (in `own`), appended to now, or the
  // Write's, made at its first pass; nullptr when it cannot be opened
  // (told).
  ListOutput* OpenList(std::unique_ptr<ListOutput>& own);
  // Ends the Write's lists that outlive its passes: put in place (or
  // appended) when `whole`, else dropped; the passes' reports are told once
  // all are in place.
  void FinishLists(bool whole);
  // The list of the current Write at `path`, first met now or before.
  ListResult& ListResultOf(const std::string& path, const std::string& code);
  // Hands pending_'s lines to the list once they fill a chunk; false when that failed.
  bool FlushFull(ListOutput& list);
  // Hands pending_'s lines to the list; the sums then count its addresses.
  bool Flush(ListOutput& list);
  void Fail(FailureKind kind, const std::string& path, const std::string& why);

  SourceSlots& slots_;
  PassOptions options_;
  FileCalls& files_;
  // What the current Write did, in order.
  WriteResult result_;
  // What made the lists that the current Write replaces.
  std::optional<Provenance> provenance_;
  Reads reads_{result_};
  std::int64_t nSum_ = 0;
  AddressCount ipv6Sum_;
  std::string txtOutPath_;
  // The current pass's part. Kept between passes so that a pass allocates
  // nothing per line.
  Part pending_;
  PartMaker maker_;
  std::unique_ptr<PieceReader> reader_;
  // The Write's lists that outlive its passes, by path, and the reports of
  // its passes, told once those lists are in place.
  std::map<std::string, std::unique_ptr<ListOutput>> lists_;
  std::vector<PassFacts> heldReports_;
  // Each list of the current Write, in the order first met.
  std::vector<ListResult> listResults_;
  LeftoverSweep sweep_;
  // Block lines that the current Write has written, for the long-list notice.
  std::size_t writtenBlocks_ = 0;
  // The set forms' ranges of the current Write, by deny file.
  std::map<std::string, SetRanges> setRanges_;
  // What the current Write's streamed passes take, read ahead, by slot.
  std::map<int, StreamedSlot> streamed_;
};

}  // namespace zelvan

#endif  // ZELVAN_DENYLISTIMPL_H
