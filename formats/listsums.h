#ifndef ZELVAN_LISTSUMS_H
#define ZELVAN_LISTSUMS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "family.h"
#include "forms.h"

namespace zelvan {

// The texts of the comment lines that every list with comments holds, after
// the comment's start: its sums, and the first line of its provenance.
inline constexpr std::string_view kSumText = "  Sum is ";
inline constexpr std::string_view kIpv6SumText = "  IPv6 sum is ";
inline constexpr std::string_view kWrittenByText = " Written by ";

// The sum lines of a list ("#  Sum is N", "#  IPv6 sum is N", each family
// written), in comment lines `start` TEXT `end`: what LastSums reads back.
std::string SumLines(Family family, const DocumentCounts& counts, std::string_view start,
                     std::string_view end);

// A count of addresses as a list's sum line writes it, and near enough as a
// number to hold two counts against each other.
struct ListedCount {
  std::string text;
  long double value = 0;
};

// The count that `digits` write; nothing when they are none, or not only digits.
std::optional<ListedCount> CountOf(std::string_view digits);

// The addresses a list says it lists, per family: its last sum lines.
struct ListedSums {
  std::optional<ListedCount> ipv4;
  std::optional<ListedCount> ipv6;
};

// The last "#  Sum is N" and "#  IPv6 sum is N" lines of a list, from its
// first and its last bytes: the line forms end with their sum lines, the set
// forms have them before their sets. `head` and `tail` may be the same text,
// or overlap. A comment line is `start` TEXT `end` ("#" and "" by default).
ListedSums LastSums(std::string_view head, std::string_view tail, std::string_view start = "#",
                    std::string_view end = "");

// The bytes up to the end of the comment lines saying what made a list ("#
// Written by ..." and the lines "#   ..." after it) near its start, after
// any lines before them that are no comments (an XML declaration); 0
// without them.
std::size_t ProvenanceLength(std::string_view head, std::string_view start = "#",
                             std::string_view end = "");

}  // namespace zelvan

#endif  // ZELVAN_LISTSUMS_H
