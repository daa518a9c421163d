#include <new>
#include <vector>

#include "denylist.h"
#include "linepieces.h"
#include "passreport.h"
#include "piecereader.h"
#include "platformpaths.h"
#include "shellquote.h"

namespace zelvan {

bool IsUsableCountryCode(const std::string& countryCode) {
  return countryCode.find(kFolderSeparator) == std::string::npos &&
         countryCode.find('\0') == std::string::npos;
}

std::string RefusedCodeText(const std::string& countryCode) {
  std::string shown;
  for (const char c : countryCode)
    shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return "国コード「" + shown + "」には使えない文字（/ または NUL）があるため、書き込みません。";
}

bool DenyList::RefusesListName(const std::string& name) {
  if (!IsUsableCountryCode(name)) {
    toolkit_.MessageBox(RefusedCodeText(name), kDenyCaption, BoxOwner::kDialog);
    return true;
  }
  const Form& form = FormOf(options_.form);
  if (const char* problem = form.setNameProblem != nullptr ? form.setNameProblem(name) : nullptr) {
    toolkit_.FailureBox(kDenyWriteFailed, kDenyCaption, BoxOwner::kDialog,
                        ShellQuote(name) + ": " + problem);
    return true;
  }
  return false;
}

void DenyList::WriteCommand(const std::string& storedCountryCode) {
  if (RefusesListName(storedCountryCode)) return;
  const int failuresBefore = toolkit_.failures();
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
        toolkit_.Notice(SkippedSlotNotice(SlotInfoOf(slot).fileName));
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
  // A list must never lose a registry: a source that could not be read fails it too.
  if (options_.replace) FinishReplacements(toolkit_.failures() == failuresBefore);
  NoteLongList(txtOutPath_, writtenBlocks_);
}

void DenyList::NoteLongList(const std::string& path, std::size_t blocks) {
  const Form& form = FormOf(options_.form);
  if (form.readLineByLine && options_.longList > 0 && blocks > options_.longList)
    toolkit_.Notice(LongListNotice(path, blocks, form.fasterForm));
}

void DenyList::WriteSets(const std::string& countryCode) {
  for (auto& [path, ranges] : setRanges_) {
    std::vector<std::string> pieces;
    std::string refused;
    txtOutPath_ = path;
    const SetsRequest request{options_.table, countryCode, options_.family, ranges,
                              &Reader().pool()};
    if (!FormOf(options_.form).writeSets(request, pieces, &refused)) {
      // No sets are written, and a replacement is not put in place.
      toolkit_.FailureBox(kDenyWriteFailed, kDenyCaption, BoxOwner::kDialog,
                          ShellQuote(path) + ": " + refused);
      continue;
    }
    const std::vector<std::string_view> text(pieces.begin(), pieces.end());
    const auto replacement = replacements_.find(path);
    if (replacement != replacements_.end()) {
      if (replacement->second->is_open() && !replacement->second->Write(text))
        Fail(kDenyWriteFailed, *replacement->second);
      continue;
    }
    DenyFile own(files_);
    if (!own.Open(path)) {
      Fail(kDenyOpenFailed, own);
    } else if (!own.Write(text) || !own.Close()) {
      Fail(kDenyWriteFailed, own);
    }
  }
  setRanges_.clear();
}

void DenyList::WriteAll() {
  try {
    WriteAllCodes();
  } catch (const std::bad_alloc&) {
    // Whatever was held is gone with the stack; new files not in place are
    // removed as they close.
    FailForMemory();
  }
}

void DenyList::FailForMemory() {
  toolkit_.FailureBox(
      kDenyWriteFailed, kDenyCaption, BoxOwner::kDialog,
      (txtOutPath_.empty() ? std::string() : ShellQuote(txtOutPath_) + ": ") + kOutOfMemory);
}

}  // namespace zelvan
