#ifndef ZELVAN_RECORDSELECTION_H
#define ZELVAN_RECORDSELECTION_H

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "findpattern.h"
#include "patternsearch.h"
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

// Calls select(line) for each line in [begin, end) that holds the pattern,
// in order, while it returns true. The range is a run of whole lines apart
// by LF; the last one ends with its LF or with a NUL at *end. Each line is
// given as the slot's table would give it: a NUL-terminated text up to its
// first CR, LF or NUL. Its terminator is put back after select. Returns false
// when select stopped it.
template <typename Select>
bool ForEachSelectedLineIn(char* begin, char* end, const PatternSearch& search,
                           const std::string& pattern, Select select) {
  char* from = begin;
  while (from < end) {
    const char* hit = search.Find(from, end);
    if (hit == nullptr) return true;
    const auto* before =
        static_cast<const char*>(::memrchr(from, '\n', static_cast<std::size_t>(hit - from)));
    char* line = before == nullptr ? from : from + (before - from) + 1;
    const auto* lf =
        static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
    char* next = lf == nullptr ? end : from + (lf - from) + 1;
    char* text = line;
    while (text < next && *text != '\r' && *text != '\n' && *text != '\0')
      ++text;
    const char terminator = *text;
    *text = '\0';
    const bool more = FindPattern(line, pattern.c_str()) == 0 || select(line);
    *text = terminator;
    if (!more) return false;
    from = next;
  }
  return true;
}

}  // namespace zelvan

#endif  // ZELVAN_RECORDSELECTION_H
