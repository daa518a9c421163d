#ifndef ZELVAN_RECORDSELECTION_H
#define ZELVAN_RECORDSELECTION_H

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "family.h"
#include "findpattern.h"
#include "patternsearch.h"
#include "recordowner.h"
#include "sourceslot.h"

namespace zelvan {

// The text that selects a code's records of one type: "|", the code, "|",
// the type ("ipv4", "ipv6") and "|", anywhere in the line.
inline std::string SelectionPattern(const std::string& countryCode, const char* type) {
  return "|" + countryCode + "|" + type + "|";
}

// Calls select(line) for each line of the slot that holds `search`'s pattern,
// in order, while it returns true. One search runs over the whole buffer; a
// hit only names the line to test, and the line's own text decides.
template <typename Select>
void ForEachSelectedLine(const SourceSlot& slot, const std::string& pattern, Select select) {
  const PatternSearch search(pattern);
  const std::int32_t count = slot.nBuff;
  if (count < 1) return;
  const std::uint32_t* lines = slot.LineTable.data();
  const char* const base = slot.buffer.get();
  const char* const end = base + slot.length;
  std::int32_t i = 0;
  while (i < count) {
    const char* from = base + lines[i];
    const char* hit = search.Find(from, end);
    if (hit == nullptr) return;
    // The line that holds the hit: the last one that starts at or before it.
    const auto at = static_cast<std::uint32_t>(hit - base);
    const std::uint32_t* holder = std::upper_bound(lines + i, lines + count, at) - 1;
    i = static_cast<std::int32_t>(holder - lines);
    // The hit may lie behind the line's terminator (after a lone CR).
    const char* line = base + lines[i];
    if (FindPattern(line, pattern.c_str()) != 0 && !select(line)) return;
    ++i;
  }
}

// Calls take(text, ipv6) for each line in [begin, end) that is a record of
// `code` by the rule of OwnedBy, in order, with the line's text (up to its
// first CR, LF or NUL) and the family of its record. `search` finds the lines
// to look at: its pattern must be in every such line, as SelectionPattern's
// is. The range is a run of whole lines apart by LF; the last one ends with
// its LF or with a NUL at *end, which may be read. Nothing is written.
template <typename Take>
void ForEachOwnedLineIn(const char* begin, const char* end, const PatternSearch& search,
                        std::string_view code, Family family, Take take) {
  const char* from = begin;
  while (from < end) {
    const char* hit = search.Find(from, end);
    if (hit == nullptr) return;
    const auto* before =
        static_cast<const char*>(::memrchr(from, '\n', static_cast<std::size_t>(hit - from)));
    const char* line = before == nullptr ? from : before + 1;
    const char* textEnd = nullptr;
    const Owned owned = OwnedWhere(
        line, end + 1, family, [&](std::string_view found) { return found == code; }, textEnd);
    if (owned != Owned::kNot)
      take(std::string_view(line, static_cast<std::size_t>(textEnd - line)), owned == Owned::kIpv6);
    // The hit may lie behind the text's end (after a lone CR), never behind
    // the line's LF.
    const auto* lf = static_cast<const char*>(
        std::memchr(textEnd, '\n', static_cast<std::size_t>(end - textEnd)));
    from = lf == nullptr ? end : lf + 1;
  }
}

}  // namespace zelvan

#endif  // ZELVAN_RECORDSELECTION_H
