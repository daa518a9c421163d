/*
 * Carries a write request from its public entry point to the result that is handed back. Each pass
 * or write calls StartWrite, does its work, and moves the gathered result_ out with TakeResult.
 * For one code, WriteCommand takes the slots in order, lets WriteSets add what needs the ranges of
 * all slots, and then finishes the outputs. Every code at once goes through WriteAllCodes, which
 * shares EndOfList, NameProblemOf and NoteLongList with that path, so a change to these affects
 * both.
 */
#include <algorithm>
#include <ctime>
#include <new>
#include <vector>

#include "denylistimpl.h"
#include "linepieces.h"
#include "piecereader.h"
#include "platformpaths.h"
#include "provenance.h"
#include "shellquote.h"

namespace zelvan {

// The code becomes part of a file name: a separator would lead into another folder, and a NUL
// would end the path early wherever it is passed as a C string. An empty code passes.
bool IsUsableCountryCode(const std::string& countryCode) {
  return countryCode.find(kFolderSeparator) == std::string::npos &&
         countryCode.find('\0') == std::string::npos;
}

DenyList::DenyList(SourceSlots& slots, PassOptions options, FileCalls& files)
    : impl_(std::make_unique<Impl>(slots, std::move(options), files)) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs it to be to delete it.
DenyList::~DenyList() = default;

WriteResult DenyList::Write(const Plan& plan) {
  switch (plan.kind) {
    case Plan::Kind::kOneCode:
      return WriteCommand(plan.name);
    case Plan::Kind::kEveryCode:
      return WriteAll();
    case Plan::Kind::kNamed:
      return WriteNamed(plan.name, plan.codes);
  }
  return {};
}

WriteResult DenyList::SourcePass(int slot, std::string countryCode) {
  impl_->StartWrite();
  impl_->SourcePass(slot, std::move(countryCode));
  return impl_->TakeResult();
}

WriteResult DenyList::WriteCommand(const std::string& storedCountryCode) {
  impl_->StartWrite();
  impl_->WriteCommand(storedCountryCode);
  return impl_->TakeResult();
}

WriteResult DenyList::WriteAll() {
  impl_->StartWrite();
  impl_->WriteAll();
  return impl_->TakeResult();
}

WriteResult DenyList::WriteNamed(const std::string& name, const std::vector<std::string>& codes) {
  impl_->StartWrite();
  impl_->WriteNamed(name, codes);
  return impl_->TakeResult();
}

std::int64_t DenyList::nSum() const {
  return impl_->nSum_;
}

const AddressCount& DenyList::ipv6Sum() const {
  return impl_->ipv6Sum_;
}

const std::string& DenyList::txtOutPath() const {
  return impl_->txtOutPath_;
}

void DenyList::Impl::StartWrite() {
  // Cleared before the early return, so that a write without provenance does not take over that of
  // the write before. The preamble must be set before an output is opened with options_.
  provenance_.reset();
  options_.preamble.clear();
  if (!options_.replace || options_.program.empty()) return;
  provenance_ = ProvenanceOf(slots_, options_.program, std::time(nullptr));
  // A document holds its provenance where its form allows; the other forms
  // begin with it, in comment lines.
  const Form& form = FormOf(options_.form);
  if (form.kind != FormKind::kDocument && form.commentStart != nullptr)
    options_.preamble = ProvenanceLines(*provenance_, form.commentStart, form.commentEnd,
                                        form.commentForbids != nullptr ? form.commentForbids : "");
}

WriteResult DenyList::Impl::TakeResult() {
  WriteResult taken = std::move(result_);
  result_.events.clear();
  return taken;
}

// Counts over all events gathered so far, so a caller that wants its own failures compares two
// counts.
std::size_t DenyList::Impl::Failures() const {
  std::size_t failures = 0;
  for (const Event& event : result_.events)
    if (std::holds_alternative<Failure>(event)) ++failures;
  return failures;
}

bool DenyList::Impl::RefusesListName(const std::string& name) {
  if (!IsUsableCountryCode(name)) {
    result_.Add(Failure{FailureKind::kRefusedCode, {}, name, {}});
    return true;
  }
  if (const char* problem = NameProblemOf(name)) {
    Fail(FailureKind::kWrite, name, problem);
    return true;
  }
  return false;
}

const char* DenyList::Impl::NameProblemOf(const std::string& name) const {
  const Form& form = FormOf(options_.form);
  return form.nameProblem != nullptr ? form.nameProblem(name) : nullptr;
}

// A document is replaced even when the options ask for appending, since it is whole in itself and
// cannot be continued.
bool DenyList::Impl::Replaces() const {
  return options_.replace || FormOf(options_.form).kind == FormKind::kDocument;
}

void DenyList::Impl::WriteCommand(const std::string& storedCountryCode) {
  if (RefusesListName(storedCountryCode)) return;
  // Only failures added from here on hold back a replacement. With 1 before and 2 after, a
  // replacing write gives FinishLists false, while an appending one still gives it true.
  const std::size_t failuresBefore = Failures();
  writtenBlocks_ = 0;
  // A Write's sums start anew even when slot 1 is passed over.
  nSum_ = 0;
  ipv6Sum_ = {};
  try {
    // The streamed passes take their records from one read of all the files.
    if (options_.stream) {
      std::vector<int> numbers;
      for (int slot = 1; slot <= kSlotCount; ++slot)
        if (!slots_[slot].path.empty()) numbers.push_back(slot);
      ReadStreamed(numbers, storedCountryCode);
    }
    // Slot 1 resets the running sum, so the order gives the totals of the report.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      // A slot without a file would write into the folder the program runs in.
      if (slots_[slot].path.empty()) {
        result_.Add(Notice{NoticeKind::kSkippedSlot, SlotInfoOf(slot).fileName});
        continue;
      }
      SourcePass(slot, storedCountryCode);
    }
    if (FormOf(options_.form).kind != FormKind::kLines) WriteSets(storedCountryCode);
  } catch (const std::bad_alloc&) {
    // Half-gathered ranges and text must not reach the next write. The failure added here also
    // raises the count compared below, so a replacing write does not pass for complete.
    setRanges_.clear();
    pending_ = Part{};
    FailForMemory();
  }
  ForgetStreamed();
  // A list must never lose a registry: a source that could not be read fails
  // it too, when replaced; appended, a set form's list waits for all of them.
  if (ListsOutlivePasses()) FinishLists(Failures() == failuresBefore || !Replaces());
  NoteLongList(txtOutPath_, writtenBlocks_);
  for (ListResult& list : listResults_)
    result_.lists.push_back(std::move(list));
  listResults_.clear();
}

// A limit of 0 turns the notice off. The limit itself is still allowed: at 1000, a list of 1000
// blocks gives no notice and one of 1001 does.
void DenyList::Impl::NoteLongList(const std::string& path, std::size_t blocks) {
  const Form& form = FormOf(options_.form);
  if (form.readLineByLine && options_.longList > 0 && blocks > options_.longList)
    result_.Add(
        Notice{NoticeKind::kLongList, path, static_cast<std::int64_t>(blocks), form.fasterForm});
}

// Adds to `ends` one entry for each file the list ends in. On false, `ends` may already hold the
// first family's entry, so callers drop it all. WriteAllCodes calls this from several workers at
// once, with a null pool, so it must not change members.
bool DenyList::Impl::EndOfList(const std::string& path, const std::string& name, SetRanges& ranges,
                               WorkerPool* pool, std::vector<ListEnd>& ends,
                               std::string* why) const {
  const Form& form = FormOf(options_.form);
  if (form.kind == FormKind::kSets) {
    ListEnd end{path, {}, {}, {}};
    // The request points into `end`, which may be moved into `ends` only after the form has filled
    // in its elements.
    SetsRequest request{options_.table, name, options_.family, ranges, pool, &end.elements};
    if (!form.writeSets(request, end.pieces, why)) return false;
    ends.push_back(std::move(end));
    return true;
  }
  const auto document = [&](Family family, const std::string& file, const std::string& named) {
    ListEnd end{file, {}, {}, {}};
    DocumentRequest request{named, family,        ranges,     provenance_ ? &*provenance_ : nullptr,
                            pool,  &end.elements, &end.counts};
    if (!form.writeDocument(request, end.pieces, why)) return false;
    ends.push_back(std::move(end));
    return true;
  };
  if (!form.filePerFamily) return document(options_.family, path, name);
  // IPv4 comes first, so with both families ends.front() is the IPv4 file, the one WriteAllCodes
  // names in the code's line. With IPv6 alone there is a single entry.
  for (const bool ipv6 : {false, true}) {
    if (!(ipv6 ? HasIpv6(options_.family) : HasIpv4(options_.family))) continue;
    if (!document(ipv6 ? Family::kIpv6 : Family::kIpv4, FamilyPathOf(path, name, ipv6),
                  FamilyListName(name, ipv6)))
      return false;
  }
  return true;
}

void DenyList::Impl::WriteSets(const std::string& countryCode) {
  for (auto& [path, ranges] : setRanges_) {
    std::vector<ListEnd> ends;
    std::string refused;
    txtOutPath_ = path;
    // Used on a refusal alone. The reference must not be kept past the erase below, which shifts
    // the entries.
    ListResult& list = ListResultOf(path, countryCode);
    if (!EndOfList(path, countryCode, ranges, &Reader().pool(), ends, &refused)) {
      // Nothing of the list is written, neither appended to nor replaced:
      // not even its sum lines are.
      Fail(FailureKind::kWrite, ShownPathOf(path, countryCode), refused);
      list.path = ShownPathOf(path, countryCode);
      list.state = ListState::kFailed;
      list.why = refused;
      continue;
    }
    for (ListEnd& end : ends) {
      // A document is a list of its own, written whole here.
      std::unique_ptr<ListOutput>& output = lists_[end.path];
      // An output that the passes left here takes the pieces after what it was given before;
      // otherwise a new one is made. The outcome of Open is read through is_open() below, so a
      // file that cannot be opened marks its list as failed.
      if (!output) {
        output = std::make_unique<ListOutput>(end.path, ListOutput::Mode::kReplace, options_,
                                              &sweep_, files_);
        output->Open(result_);
      }
      ListResult& ended = ListResultOf(end.path, countryCode);
      ended.ipv4Blocks = end.elements.ipv4;
      ended.ipv6Blocks = end.elements.ipv6;
      // Only a document reports its own address counts; for the set forms those already in the
      // result stay.
      if (FormOf(options_.form).kind == FormKind::kDocument) {
        ended.ipv4Addresses = end.counts.ipv4;
        ended.ipv6Addresses = end.counts.ipv6;
      }
      if (!output->is_open() || !output->Write(end.pieces, result_)) {
        ended.state = ListState::kFailed;
        ended.why = "cannot be written";
      }
    }
    // A document's passes wrote no file of their own.
    if (FormOf(options_.form).kind == FormKind::kDocument && ends.front().path != path) {
      // A lambda cannot capture a structured binding before C++20, so the path gets a plain
      // reference.
      const std::string& passesPath = path;
      listResults_.erase(
          std::remove_if(listResults_.begin(), listResults_.end(),
                         [&](const ListResult& each) { return each.path == passesPath; }),
          listResults_.end());
    }
  }
  setRanges_.clear();
}

void DenyList::Impl::WriteAll() {
  try {
    WriteAllCodes();
  } catch (const std::bad_alloc&) {
    // Whatever was held is gone with the stack; new files not in place are
    // removed as they close.
    FailForMemory();
  }
}

// Names the path last noted in txtOutPath_, or gives the bare message when there is none yet.
void DenyList::Impl::FailForMemory() {
  result_.Add(
      Failure{FailureKind::kWrite,
              (txtOutPath_.empty() ? std::string() : ShellQuote(txtOutPath_) + ": ") + kOutOfMemory,
              {},
              {}});
}

void DenyList::Impl::Fail(FailureKind kind, const std::string& path, const std::string& why) {
  result_.Add(ListFailure(kind, path, why));
}

}  // namespace zelvan
