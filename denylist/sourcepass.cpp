#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cmyfile.h"
#include "denyfilepath.h"
#include "denylistimpl.h"
#include "linepieces.h"
#include "loadsource.h"
#include "patternsearch.h"
#include "piecereader.h"
#include "platformpaths.h"
#include "recordowner.h"
#include "recordselection.h"
#include "setform.h"

namespace zelvan {
namespace {

// Lines are handed to the file in chunks of about this size.
constexpr std::size_t kWriteChunk = 256 * 1024;

// Pieces a worker of a one-code read takes at the least.
constexpr std::size_t kPiecesPerSearchWorker = 16;

// Which records of one code a pass takes: a search finds the lines to look
// at, and the rule of every pass decides.
class CodeSelection {
 public:
  CodeSelection(std::string code, Family family) : code_(std::move(code)), family_(family) {
    // With both families, one search for what both patterns start with keeps
    // the file's order, and the line's own text tells which one it holds.
    searched_ = family == Family::kBoth   ? "|" + code_ + "|ipv"
                : family == Family::kIpv6 ? SelectionPattern(code_, "ipv6")
                                          : SelectionPattern(code_, "ipv4");
  }

  const std::string& searched() const { return searched_; }

  // The family of a line's record: 0 IPv4, 1 IPv6, -1 none.
  int FamilyOf(const char* line) const {
    switch (OwnedBy(line, code_, family_)) {
      case Owned::kIpv4:
        return 0;
      case Owned::kIpv6:
        return 1;
      case Owned::kNot:
        break;
    }
    return -1;
  }

 private:
  std::string code_;
  Family family_;
  std::string searched_;
};

// The read failures of a file read ahead, kept until the pass of their file
// tells them, so that they come in the order of the passes.
class HeldReads : public ReadFailures {
 public:
  void ReadFailed(const ReadFailure& failure) override { failures_.push_back(failure); }
  // Hands the failures held, in turn, to `reads`.
  void TellTo(ReadFailures& reads) {
    for (const ReadFailure& failure : failures_)
      reads.ReadFailed(failure);
    failures_.clear();
  }

 private:
  std::vector<ReadFailure> failures_;
};

}  // namespace

// What a streamed pass takes from its slot's file, read before the pass.
struct DenyList::Impl::StreamedSlot {
  bool read = false;
  Part part;
  // The pieces' ranges for the sets, as the pieces gave them.
  SetRanges sets;
  std::unique_ptr<HeldReads> held;  // the read failures of its file
};

DenyList::Impl::Impl(SourceSlots& slots, PassOptions options, FileCalls& files)
    : slots_(slots), options_(std::move(options)), files_(files), maker_(options_) {}

DenyList::Impl::~Impl() = default;

void DenyList::Impl::SourcePass(int slotNumber, std::string countryCode) {
  SourceSlot& slot = slots_[slotNumber];
  pending_.Clear();
  // Lines wait in pending_ until the deny file is open, then go in chunks.
  ListOutput* file = nullptr;
  bool written = true;
  const auto take = [&](bool ipv6, const char* line) {
    maker_.TakeRecord(line, ipv6, pending_);
    return written = file == nullptr || FlushFull(*file);
  };
  const CodeSelection selection(countryCode, options_.family);
  const auto selectLine = [&](const char* line) {
    const int family = selection.FamilyOf(line);
    return family < 0 || take(family == 1, line);
  };

  SetRanges streamedSets;
  if (options_.stream) {
    if (streamed_.count(slotNumber) == 0) ReadStreamed({slotNumber}, countryCode);
    StreamedSlot streamed = std::move(streamed_[slotNumber]);
    streamed_.erase(slotNumber);
    if (streamed.held) streamed.held->TellTo(reads_);
    // What the file gave is dropped when the read fails half way, as a slot
    // that cannot be loaded is empty.
    if (streamed.read) {
      pending_.Append(std::move(streamed.part));
      streamedSets.Append(streamed.sets);
    }
  } else if (slot.nBuff < 1) {
    LoadSource(slot, reads_, files_);
  }

  txtOutPath_ = DenyPathOf(slot, countryCode);
  result_.Add(OutPath{ShownPathOf(txtOutPath_, countryCode)});
  if (slotNumber == 1) {
    nSum_ = 0;
    ipv6Sum_ = {};
  }

  if (FormOf(options_.form).kind == FormKind::kDocument) {
    // A document has no lines of its own for each registry: it is written
    // whole, from all the parts' ranges, at the end of the Write.
    if (!options_.stream) ForEachSelectedLine(slot, selection.searched(), selectLine);
    maker_.EndPart(pending_, nSum_, ipv6Sum_);
    nSum_ += pending_.sum;
    ipv6Sum_.Add(pending_.ipv6Sum);
    SetRanges& sets = setRanges_[txtOutPath_];
    sets.Append(pending_.ranges4, pending_.ranges6);
    sets.Append(streamedSets);
    ListResultOf(txtOutPath_, countryCode);
    heldReports_.push_back(FactsOf(countryCode, ShownPathOf(txtOutPath_, countryCode)));
    pending_.Clear();
    return;
  }
  std::unique_ptr<ListOutput> own;
  file = OpenList(own);
  if (file == nullptr) {
    ListResult& list = ListResultOf(txtOutPath_, countryCode);
    list.state = ListState::kFailed;
    list.why = "cannot be opened";
    return;
  }
  if (!options_.stream) ForEachSelectedLine(slot, selection.searched(), selectLine);
  if (written) {
    maker_.EndPart(pending_, nSum_, ipv6Sum_);
    written = Flush(*file);
  }
  ListResult& list = ListResultOf(txtOutPath_, countryCode);
  if (written) {
    writtenBlocks_ += pending_.blocks;
    list.ipv4Blocks += pending_.blocks - pending_.blocks6;
    list.ipv6Blocks += pending_.blocks6;
  }
  // The set forms' elements come from all the passes that a file gets.
  if (written && FormOf(options_.form).kind != FormKind::kLines) {
    SetRanges& sets = setRanges_[txtOutPath_];
    sets.Append(pending_.ranges4, pending_.ranges6);
    sets.Append(streamedSets);
  }
  // What could not be written is cut back from the file and from the sums.
  PassFacts facts = FactsOf(countryCode, txtOutPath_);
  pending_.Clear();
  // The Write's own list stays open for its next passes.
  if (own && written && own->Finish(true, {}, result_, nullptr) != ListState::kWritten)
    written = false;
  if (!written) {
    list.state = ListState::kFailed;
    list.why = "cannot be written";
    return;
  }
  list.ipv4Addresses = nSum_;
  list.ipv6Addresses = ipv6Sum_;
  // A report of a list that outlives the pass waits until the list is in
  // place: until then nothing is saved.
  if (!own) {
    heldReports_.push_back(std::move(facts));
  } else {
    result_.Add(std::move(facts));
  }
}

PieceReader& DenyList::Impl::Reader() {
  if (!reader_) reader_ = std::make_unique<PieceReader>(options_.threads);
  return *reader_;
}

void DenyList::Impl::ReadStreamed(const std::vector<int>& slotNumbers,
                                  const std::string& countryCode) {
  const CodeSelection selection(countryCode, options_.family);
  const PatternSearch search(selection.searched());
  std::vector<std::optional<LinePieces>> files;
  std::vector<const LinePieces*> opened;
  std::vector<StreamedSlot*> slots;
  std::vector<std::vector<Part>> parts;
  for (const int number : slotNumbers) {
    StreamedSlot& streamed = streamed_[number];
    streamed.held = std::make_unique<HeldReads>();
    const std::string& path = slots_[number].path;
    files.push_back(CMyFile(path, *streamed.held, files_).OpenInPieces(path.c_str()));
    slots.push_back(&streamed);
    parts.emplace_back(files.back() ? files.back()->Count(options_.pieceSize) : 0);
  }
  for (const std::optional<LinePieces>& file : files)
    opened.push_back(file ? &*file : nullptr);
  PieceReader& reader = Reader();
  std::vector<PartMaker> makers(reader.size(), PartMaker(options_));
  // All the files at once, so that the threads share the work of all of them.
  const auto take = [&](std::size_t f, std::size_t i, unsigned worker, char* begin, char* end) {
    ForEachOwnedLineIn(begin, end, search, countryCode, options_.family,
                       [&](std::string_view text, bool ipv6) {
                         makers[worker].TakeRecord(text, ipv6, parts[f][i]);
                       });
  };
  // A piece is little work when most of its lines are passed over: a thread
  // pays for itself over a dozen pieces or more.
  const std::vector<std::string> reasons =
      reader.Read(opened, options_.pieceSize, take, kPiecesPerSearchWorker);
  for (std::size_t f = 0; f < slots.size(); ++f) {
    if (opened[f] == nullptr) continue;
    if (!reasons[f].empty()) {
      const std::string& path = slots_[slotNumbers[f]].path;
      CMyFile(path, *slots[f]->held).ReportReadFailure(path.c_str(), reasons[f]);
      continue;
    }
    slots[f]->read = true;
    // The sets take the pieces' lists as they are: copied into one, their
    // ranges would take fresh memory and its page faults. A merged part
    // keeps them for its own sums.
    if (FormOf(options_.form).kind != FormKind::kLines && !options_.merge)
      for (Part& part : parts[f])
        slots[f]->sets.Append(part.ranges4, part.ranges6);
    slots[f]->part.Append(parts[f]);
  }
}

void DenyList::Impl::ForgetStreamed() {
  streamed_.clear();
}

std::string DenyList::Impl::DenyPathOf(const SourceSlot& slot,
                                       const std::string& countryCode) const {
  const char* extension = FormOf(options_.form).extension;
  if (options_.outFolder.empty()) return DenyFilePath(slot.path, countryCode, extension);
  std::string folder = options_.outFolder;
  if (folder.back() != kFolderSeparator) folder.push_back(kFolderSeparator);
  return DenyFilePath(folder, countryCode, extension);
}

std::string DenyList::Impl::FamilyPathOf(const std::string& path, const std::string& name,
                                         bool ipv6) const {
  const Form& form = FormOf(options_.form);
  if (!form.filePerFamily) return path;
  return FolderOf(path) + "_" + FamilyListName(name, ipv6) + form.extension;
}

std::string DenyList::Impl::ShownPathOf(const std::string& path, const std::string& name) const {
  return FamilyPathOf(path, name, !HasIpv4(options_.family));
}

PassFacts DenyList::Impl::FactsOf(const std::string& code, const std::string& path) const {
  PassFacts facts;
  facts.code = code;
  facts.path = path;
  facts.nSum = nSum_;
  facts.skippedIpv4 = pending_.skippedIpv4;
  facts.ipv6 = HasIpv6(options_.family);
  if (facts.ipv6) ipv6Sum_.AppendDecimal(facts.ipv6Sum);
  facts.skippedIpv6 = pending_.skippedIpv6;
  return facts;
}

bool DenyList::Impl::ListsOutlivePasses() const {
  return options_.replace || FormOf(options_.form).kind != FormKind::kLines;
}

ListOutput* DenyList::Impl::OpenList(std::unique_ptr<ListOutput>& own) {
  if (!ListsOutlivePasses()) {
    own = std::make_unique<ListOutput>(txtOutPath_, ListOutput::Mode::kAppend, options_, nullptr,
                                       files_);
    if (own->Open(result_)) return own.get();
    own.reset();
    return nullptr;
  }
  std::unique_ptr<ListOutput>& list = lists_[txtOutPath_];
  // One try a Write: a list that could not be opened stays closed, with its
  // reason, for the Write's other passes.
  if (!list) {
    list = std::make_unique<ListOutput>(
        txtOutPath_, options_.replace ? ListOutput::Mode::kReplace : ListOutput::Mode::kAppendAtEnd,
        options_, &sweep_, files_);
    if (list->Open(result_)) return list.get();
    return nullptr;
  }
  if (list->is_open()) return list.get();
  list->TellOpenFailure(result_);
  return nullptr;
}

ListResult& DenyList::Impl::ListResultOf(const std::string& path, const std::string& code) {
  for (ListResult& list : listResults_)
    if (list.path == path) return list;
  listResults_.push_back({});
  listResults_.back().code = code;
  listResults_.back().path = path;
  return listResults_.back();
}

void DenyList::Impl::FinishLists(bool whole) {
  bool done = whole;
  for (auto& [path, output] : lists_) {
    ListResult& list = ListResultOf(path, {});
    std::string why;
    const bool fit = whole && list.state != ListState::kFailed;
    txtOutPath_ = path;
    const ListState state =
        output->Finish(fit, {list.ipv4Addresses, list.ipv6Addresses}, result_, &why);
    if (state == ListState::kFailed || state == ListState::kRefused) {
      done = false;
      if (list.state != ListState::kFailed) {
        list.state = state;
        list.why = why;
      }
    } else {
      list.state = state;
    }
  }
  lists_.clear();
  // The reports tell only of lists that are in place; a list not written
  // denies nothing.
  if (done) {
    for (PassFacts& facts : heldReports_)
      result_.Add(std::move(facts));
  } else {
    nSum_ = 0;
    ipv6Sum_ = {};
  }
  heldReports_.clear();
}

bool DenyList::Impl::FlushFull(ListOutput& file) {
  return pending_.TextSize() < kWriteChunk || Flush(file);
}

bool DenyList::Impl::Flush(ListOutput& file) {
  if (!file.Write(pending_.Text(), result_)) return false;
  nSum_ += pending_.sum;
  ipv6Sum_.Add(pending_.ipv6Sum);
  pending_.ClearText();
  pending_.sum = 0;
  pending_.ipv6Sum = {};
  return true;
}

}  // namespace zelvan
