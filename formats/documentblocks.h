#ifndef ZELVAN_DOCUMENTBLOCKS_H
#define ZELVAN_DOCUMENTBLOCKS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "forms.h"
#include "ipv4record.h"
#include "ipv6record.h"
#include "lineform.h"
#include "mergeblocks.h"
#include "rangecover.h"
#include "rangecover6.h"

namespace zelvan {

// Calls each(address, prefix) for the fewest blocks that cover [first,
// last], of either family, as the writers of sets and of documents list a
// merged run; `room` holds an IPv6 range's blocks.
template <typename Each>
void ForEachBlock(std::uint32_t first, std::uint32_t last, std::vector<Cidr6Block>&, Each each) {
  const RangeCover cover = CoverRange(first, std::uint64_t{last} - first + 1);
  for (std::size_t i = 0; i < cover.size; ++i)
    each(cover.blocks[i].address, cover.blocks[i].prefix);
}

template <typename Each>
void ForEachBlock(Uint128 first, Uint128 last, std::vector<Cidr6Block>& room, Each each) {
  room.clear();
  CoverRange6(first, last, room);
  for (const Cidr6Block& block : room)
    each(block.address, block.prefix);
}

// What the writers of documents share: a document lists the fewest blocks
// that cover the union of all its parts' ranges, in ascending order, and
// tells its sums itself.

// The blocks and the addresses of each family that a document lists, as
// its writer counts them.
struct DocumentTally {
  SetElements elements;
  DocumentCounts counts;

  void Add(std::uint32_t, int prefix) {
    ++elements.ipv4;
    counts.ipv4 += std::int64_t{1} << (32 - prefix);
  }
  void Add(Uint128, int prefix) {
    ++elements.ipv6;
    counts.ipv6.AddBlock(prefix);
  }
  // Gives the counts to the request's caller, where it asks for them.
  void TellTo(const DocumentRequest& request) const {
    if (request.elements != nullptr) *request.elements = elements;
    if (request.counts != nullptr) *request.counts = counts;
  }
};

// Calls each(text) for each of those blocks of the lists' ranges
// ("1.0.1.0/24"), as it comes, and counts it in `tally`: the blocks are
// never held together.
template <typename Range, typename Each>
void ForEachDocumentBlock(const std::vector<std::vector<Range>>& lists, DocumentTally& tally,
                          Each each) {
  const AscendingRuns<Range> runs(lists);
  std::vector<Cidr6Block> room;
  runs.ForEachMergedRun(runs.Begins(), runs.Ends(), [&](auto first, auto last) {
    ForEachBlock(first, last, room, [&](auto address, int prefix) {
      char text[kMaxBlockText];
      each(std::string_view(text, FormatBlock(address, prefix, text)));
      tally.Add(address, prefix);
    });
  });
}

}  // namespace zelvan

#endif  // ZELVAN_DOCUMENTBLOCKS_H
