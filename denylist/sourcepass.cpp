#include "denyfilepath.h"
#include "denylist.h"
#include "ipv4record.h"
#include "lineform.h"
#include "loadsource.h"
#include "passreport.h"
#include "rangecover.h"
#include "recordselection.h"
#include "splitfields.h"

namespace zelvan {
namespace {

// Lines are handed to the file in chunks of about this size.
constexpr std::size_t kWriteChunk = 256 * 1024;

constexpr std::size_t kStartField = 3;
constexpr std::size_t kValueField = 4;

}  // namespace

DenyList::DenyList(SourceSlots& slots, Toolkit& toolkit, PassOptions options)
    : slots_(slots), toolkit_(toolkit), options_(options) {
  pending_.reserve(kWriteChunk + 4096);
}

void DenyList::SourcePass(int slotNumber, std::string countryCode) {
  SourceSlot& slot = slots_[slotNumber];
  if (slot.nBuff < 1) LoadSource(slot, toolkit_);

  txtOutPath_ = DenyFilePath(slot.path, countryCode);
  toolkit_.SetDlgItemText(kItemOutPath, txtOutPath_);
  if (slotNumber == 1) nSum_ = 0;

  DenyFile file;
  if (!file.Open(txtOutPath_)) {
    Fail(kDenyOpenFailed, file);
    return;
  }

  std::int32_t skipped = 0;
  bool written = true;
  pending_.clear();
  pendingSum_ = 0;
  ForEachSelectedLine(slot, SelectionPattern(countryCode, "ipv4"), [&](const char* line) {
    if (!AppendIpv4Lines(line)) ++skipped;
    if (pending_.size() < kWriteChunk) return true;
    written = Flush(file);
    return written;
  });
  if (written) {
    pending_.append("#  Sum is ");
    AppendDecimal(pending_, nSum_ + pendingSum_);
    pending_.push_back('\n');
    written = Flush(file);
  }
  // What could not be written is cut back from the file and from the sums.
  pending_.clear();
  pendingSum_ = 0;
  if (!file.Close()) written = false;
  if (!written) {
    Fail(kDenyWriteFailed, file);
    return;
  }

  PassFacts facts;
  facts.code = countryCode;
  facts.path = txtOutPath_;
  facts.nSum = nSum_;
  facts.skippedIpv4 = skipped;
  toolkit_.SetDlgItemText(kItemLog, toolkit_.GetDlgItemText(kItemLog) + PassReport(facts));
}

bool DenyList::Flush(DenyFile& file) {
  if (!file.Write(pending_)) return false;
  nSum_ += pendingSum_;
  pending_.clear();
  pendingSum_ = 0;
  return true;
}

void DenyList::Fail(const char* text, const DenyFile& file) {
  toolkit_.FailureBox(text, kDenyCaption, BoxOwner::kDialog, txtOutPath_ + ": " + file.error());
}

bool DenyList::AppendIpv4Lines(const char* line) {
  if (SplitFields(line, fields_, '|') <= static_cast<std::int32_t>(kValueField)) return false;
  Ipv4Range range;
  if (!ReadIpv4Range(fields_[kStartField], fields_[kValueField], range)) return false;

  const RangeCover cover = CoverRange(range.start, range.count);
  char block[kMaxIpv4Text + 4];
  for (std::size_t b = 0; b < cover.size; ++b) {
    std::size_t length = FormatIpv4(cover.blocks[b].address, block);
    block[length++] = '/';
    const int prefix = cover.blocks[b].prefix;
    if (prefix >= 10) block[length++] = static_cast<char>('0' + prefix / 10);
    block[length++] = static_cast<char>('0' + prefix % 10);
    AppendBlockLine(pending_, options_.form, std::string_view(block, length));
  }
  pendingSum_ += static_cast<std::int64_t>(range.count);
  return true;
}

}  // namespace zelvan
