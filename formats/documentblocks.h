#ifndef ZELVAN_DOCUMENTBLOCKS_H
#define ZELVAN_DOCUMENTBLOCKS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "forms.h"
#include "ipv4record.h"
#include "ipv6record.h"
#include "lineform.h"
#include "mergeblocks.h"
#include "rangecover.h"
#include "rangecover6.h"

namespace zelvan {

// What the writers of documents share: a document lists the fewest blocks
// that cover the union of all its parts' ranges, in ascending order, and
// tells its sums itself.

// Calls each(text, prefix) for each of those blocks of the lists' ranges
// ("1.0.1.0/24", 24), as it comes: the blocks are never held together.
template <typename Range, typename Each>
void ForEachDocumentBlock(const std::vector<std::vector<Range>>& lists, Each each) {
  const AscendingRuns<Range> runs(lists);
  std::vector<Cidr6Block> room;
  runs.ForEachMergedRun(runs.Begins(), runs.Ends(), [&](auto first, auto last) {
    char text[kMaxIpv6Text + kMaxPrefixText];
    if constexpr (std::is_same<Range, Ipv4Range>::value) {
      const RangeCover cover = CoverRange(first, std::uint64_t{last} - first + 1);
      for (std::size_t i = 0; i < cover.size; ++i)
        each(std::string_view(text, AppendPrefix(text, FormatIpv4(cover.blocks[i].address, text),
                                                 cover.blocks[i].prefix)),
             cover.blocks[i].prefix);
    } else {
      room.clear();
      CoverRange6(first, last, room);
      for (const Cidr6Block& block : room)
        each(std::string_view(text,
                              AppendPrefix(text, FormatIpv6(block.address, text), block.prefix)),
             block.prefix);
    }
  });
}

// The sum lines of a document of a form with comments, as the other forms
// write them ("#  Sum is N", "#  IPv6 sum is N", each family written), in
// comment lines `start` TEXT `end`: what LastSums reads back.
std::string DocumentSumLines(Family family, const DocumentCounts& counts, std::string_view start,
                             std::string_view end);

}  // namespace zelvan

#endif  // ZELVAN_DOCUMENTBLOCKS_H
