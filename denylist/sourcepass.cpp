#include <algorithm>
#include <cstring>

#include "denyfile.h"
#include "denyfilepath.h"
#include "denylist.h"
#include "findpattern.h"
#include "ipv4record.h"
#include "loadsource.h"
#include "patternsearch.h"
#include "rangecover.h"
#include "resource.h"
#include "splitfields.h"

namespace zelvan {
namespace {

// Lines are handed to the file in chunks of about this size.
constexpr std::size_t kWriteChunk = 256 * 1024;

constexpr std::string_view kDenyPrefix = "    Deny from ";

void AppendDecimal(std::string& out, std::int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  const bool negative = value < 0;
  // Works on the magnitude as unsigned, so the most negative value is safe too.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

// Calls select(line) for each line of the slot that holds the pattern, in
// order, while it returns true. One search runs over the whole buffer; a hit
// only names the line to test, and the line's own text decides.
template <typename Select>
void ForEachSelectedLine(const SourceSlot& slot, const std::string& pattern, Select select) {
  const PatternSearch search(pattern);
  const std::int32_t count = slot.nBuff;
  if (count < 1) return;
  const char* const* lines = slot.LineTable.data();
  const char* const end = slot.buffer.get() + slot.length;
  std::int32_t i = 0;
  while (i < count) {
    const char* from = lines[i];
    const char* hit = search.Find(from, end);
    if (hit == nullptr) return;
    // The line that holds the hit: the last one that starts at or before it.
    const char* const* holder = std::upper_bound(lines + i, lines + count, hit) - 1;
    i = static_cast<std::int32_t>(holder - lines);
    // The hit may lie behind the line's terminator (after a lone CR).
    if (FindPattern(lines[i], pattern.c_str()) != 0 && !select(lines[i])) return;
    ++i;
  }
}

}  // namespace

DenyList::DenyList(SourceSlots& slots, Toolkit& toolkit) : slots_(slots), toolkit_(toolkit) {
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
    toolkit_.MessageBox(kDenyOpenFailed, kDenyCaption, BoxOwner::kDialog);
    return;
  }

  const std::string pattern = "|" + countryCode + "|ipv4|";
  std::int32_t skipped = 0;
  bool written = true;
  pending_.clear();
  ForEachSelectedLine(slot, pattern, [&](const char* line) {
    if (!AppendDenyLines(line)) ++skipped;
    if (pending_.size() < kWriteChunk) return true;
    written = file.Write(pending_);
    pending_.clear();
    return written;
  });
  if (written) {
    pending_.append("#  Sum is ");
    AppendDecimal(pending_, nSum_);
    pending_.push_back('\n');
    written = file.Write(pending_);
  }
  pending_.clear();
  if (!file.Close()) written = false;
  if (!written) {
    toolkit_.MessageBox(kDenyWriteFailed, kDenyCaption, BoxOwner::kDialog);
    return;
  }

  std::string report = toolkit_.GetDlgItemText(kItemLog);
  report += countryCode;
  report += " 地域の Deny from を、\r\n";
  report += txtOutPath_;
  report += "\r\nに保存されました。これで、";
  AppendDecimal(report, nSum_);
  report += " 個のマシンを拒否できる。\r\n";
  if (skipped > 0) {
    report += "不正な ipv4 レコード ";
    AppendDecimal(report, skipped);
    report += " 件を飛ばしました。\r\n";
  }
  report += "\r\n";
  toolkit_.SetDlgItemText(kItemLog, report);
}

bool DenyList::AppendDenyLines(const char* line) {
  constexpr std::size_t kStartField = 3;
  constexpr std::size_t kValueField = 4;
  if (SplitFields(line, fields_, '|') <= static_cast<std::int32_t>(kValueField)) return false;
  std::uint32_t start = 0;
  if (!ParseIpv4(fields_[kStartField], start)) return false;
  const std::int32_t count = ReadCount(fields_[kValueField]);
  if (count <= 0) return false;
  if (std::uint64_t{start} + static_cast<std::uint64_t>(count) > (std::uint64_t{1} << 32))
    return false;

  const RangeCover cover = CoverRange(start, static_cast<std::uint64_t>(count));
  char address[kMaxIpv4Text];
  for (std::size_t b = 0; b < cover.size; ++b) {
    pending_.append(kDenyPrefix);
    pending_.append(address, FormatIpv4(cover.blocks[b].address, address));
    pending_.push_back('/');
    AppendDecimal(pending_, cover.blocks[b].prefix);
    pending_.push_back('\n');
  }
  nSum_ += count;
  return true;
}

}  // namespace zelvan
