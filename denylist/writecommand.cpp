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

bool IsUsableCountryCode(const std::string& countryCode) {
  return countryCode.find(kFolderSeparator) == std::string::npos &&
         countryCode.find('\0') == std::string::npos;
}

DenyList::DenyList(SourceSlots& slots, PassOptions options, FileCalls& files)
    : impl_(std::make_unique<Impl>(slots, std::move(options), files)) {}

DenyList::~DenyList() = default;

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
  options_.preamble = options_.replace && !options_.program.empty()
                          ? ProvenanceOf(slots_, options_.program, std::time(nullptr))
                          : std::string();
}

WriteResult DenyList::Impl::TakeResult() {
  WriteResult taken = std::move(result_);
  result_.events.clear();
  return taken;
}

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
  const Form& form = FormOf(options_.form);
  if (const char* problem = form.setNameProblem != nullptr ? form.setNameProblem(name) : nullptr) {
    result_.Add(Failure{FailureKind::kWrite, ShellQuote(name) + ": " + problem, {}, {}});
    return true;
  }
  return false;
}

void DenyList::Impl::WriteCommand(const std::string& storedCountryCode) {
  if (RefusesListName(storedCountryCode)) return;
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
    if (FormOf(options_.form).kind == FormKind::kSets) WriteSets(storedCountryCode);
  } catch (const std::bad_alloc&) {
    setRanges_.clear();
    pending_ = Part{};
    FailForMemory();
  }
  ForgetStreamed();
  // A list must never lose a registry: a source that could not be read fails
  // it too; appended, a set form's list waits for all of them too.
  if (ListsOutlivePasses()) FinishLists(Failures() == failuresBefore || !options_.replace);
  NoteLongList(txtOutPath_, writtenBlocks_);
  for (ListResult& list : listResults_)
    result_.lists.push_back(std::move(list));
  listResults_.clear();
}

void DenyList::Impl::NoteLongList(const std::string& path, std::size_t blocks) {
  const Form& form = FormOf(options_.form);
  if (form.readLineByLine && options_.longList > 0 && blocks > options_.longList)
    result_.Add(
        Notice{NoticeKind::kLongList, path, static_cast<std::int64_t>(blocks), form.fasterForm});
}

void DenyList::Impl::WriteSets(const std::string& countryCode) {
  for (auto& [path, ranges] : setRanges_) {
    std::vector<std::string> pieces;
    std::string refused;
    txtOutPath_ = path;
    SetsRequest request{options_.table, countryCode, options_.family, ranges, &Reader().pool()};
    SetElements elements;
    request.elements = &elements;
    ListResult& list = ListResultOf(path, countryCode);
    if (!FormOf(options_.form).writeSets(request, pieces, &refused)) {
      // No sets are written, and the list is neither appended to nor
      // replaced: not even its sum lines are.
      Fail(FailureKind::kWrite, path, refused);
      list.state = ListState::kFailed;
      list.why = refused;
      continue;
    }
    list.ipv4Blocks = elements.ipv4;
    list.ipv6Blocks = elements.ipv6;
    const std::vector<std::string_view> text(pieces.begin(), pieces.end());
    const auto output = lists_.find(path);
    if (output != lists_.end() && output->second->is_open() &&
        !output->second->Write(text, result_)) {
      list.state = ListState::kFailed;
      list.why = "cannot be written";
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

void DenyList::Impl::FailForMemory() {
  result_.Add(
      Failure{FailureKind::kWrite,
              (txtOutPath_.empty() ? std::string() : ShellQuote(txtOutPath_) + ": ") + kOutOfMemory,
              {},
              {}});
}

void DenyList::Impl::Fail(FailureKind kind, const std::string& path, const std::string& why) {
  result_.Add(Failure{kind, ShellQuote(path) + ": " + why, {}, {}});
}

}  // namespace zelvan
