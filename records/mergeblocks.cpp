#include "mergeblocks.h"

#include <algorithm>

namespace zelvan {
namespace {

template <typename Range>
void SortRanges(std::vector<Range>& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.first < b.first || (a.first == b.first && a.last < b.last);
  });
}

// Calls close(first, last) for each run of the sorted ranges that overlap or
// touch one another; joins(range, last) tells whether a range joins the run
// that ends at last.
template <typename Range, typename Joins, typename Close>
void ForEachRun(const std::vector<Range>& ranges, Joins joins, Close close) {
  auto first = ranges.front().first;
  auto last = ranges.front().last;
  for (const Range& range : ranges) {
    if (joins(range, last)) {
      last = std::max(last, range.last);
    } else {
      close(first, last);
      first = range.first;
      last = range.last;
    }
  }
  close(first, last);
}

}  // namespace

// Once sorted by first address, each range either joins the run so far (it
// overlaps it or starts right after it) or closes the run and starts the next.
// Runs are then apart by at least one address, so no block of one run can
// merge with a block of another, and the exact cover of each run is the fewest.

std::uint64_t MergeIpv4Blocks(std::vector<Ipv4Range>& ranges, std::vector<CidrBlock>& blocks) {
  blocks.clear();
  if (ranges.empty()) return 0;
  SortRanges(ranges);
  std::uint64_t total = 0;
  auto close = [&](std::uint32_t first, std::uint32_t last) {
    const std::uint64_t count = std::uint64_t{last} - first + 1;
    const RangeCover cover = CoverRange(first, count);
    blocks.insert(blocks.end(), cover.blocks.begin(), cover.blocks.begin() + cover.size);
    total += count;
  };
  ForEachRun(
      ranges,
      [](const Ipv4Range& range, std::uint32_t last) {
        return std::uint64_t{range.first} <= std::uint64_t{last} + 1;
      },
      close);
  return total;
}

AddressCount MergeIpv6Blocks(std::vector<Ipv6Range>& ranges, std::vector<Cidr6Block>& blocks) {
  blocks.clear();
  AddressCount total;
  if (ranges.empty()) return total;
  SortRanges(ranges);
  auto close = [&](Uint128 first, Uint128 last) {
    CoverRange6(first, last, blocks);
    total.Add(last - first);  // one less than the count, which may be 2^128
    total.Add(Uint128{1});
  };
  constexpr Uint128 kTop = ~Uint128{0};
  ForEachRun(
      ranges,
      [](const Ipv6Range& range, Uint128 last) { return last == kTop || range.first <= last + 1; },
      close);
  return total;
}

}  // namespace zelvan
