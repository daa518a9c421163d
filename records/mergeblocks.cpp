#include "mergeblocks.h"

namespace zelvan {

// Taken in ascending order (AscendingRuns), each range either joins the run so far (it
// overlaps it or starts right after it) or closes the run and starts the next.
// Runs are then apart by at least one address, so no block of one run can
// merge with a block of another, and the exact cover of each run is the fewest.

std::uint64_t MergeIpv4Blocks(const std::vector<Ipv4Range>& ranges,
                              std::vector<CidrBlock>& blocks) {
  blocks.clear();
  if (ranges.empty()) return 0;
  // Nearly every run is one block: room for that, so the list grows once.
  blocks.reserve(ranges.size());
  std::uint64_t total = 0;
  auto close = [&](std::uint32_t first, std::uint32_t last) {
    const std::uint64_t count = std::uint64_t{last} - first + 1;
    const RangeCover cover = CoverRange(first, count);
    blocks.insert(blocks.end(), cover.blocks.begin(), cover.blocks.begin() + cover.size);
    total += count;
  };
  const AscendingRuns<Ipv4Range> runs(ranges);
  runs.ForEachMergedRun(runs.Begins(), runs.Ends(), close);
  return total;
}

AddressCount MergeIpv6Blocks(const std::vector<Ipv6Range>& ranges,
                             std::vector<Cidr6Block>& blocks) {
  blocks.clear();
  AddressCount total;
  if (ranges.empty()) return total;
  blocks.reserve(ranges.size());
  auto close = [&](Uint128 first, Uint128 last) {
    CoverRange6(first, last, blocks);
    total.Add(last - first);  // one less than the count, which may be 2^128
    total.Add(Uint128{1});
  };
  const AscendingRuns<Ipv6Range> runs(ranges);
  runs.ForEachMergedRun(runs.Begins(), runs.Ends(), close);
  return total;
}

}  // namespace zelvan
