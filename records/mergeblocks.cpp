#include "mergeblocks.h"

#include <algorithm>
#include <array>

namespace zelvan {
namespace {

// Sorts by first, then last. The ranges come in the registries' order, and
// each registry lists its records in ascending order: merging those few
// ascending runs takes a pass each, where sorting the whole takes log n
// passes and meets its worst case on such nearly sorted input.
template <typename Range>
void SortRanges(std::vector<Range>& ranges) {
  const auto less = [](const Range& a, const Range& b) {
    return a.first < b.first || (a.first == b.first && a.last < b.last);
  };
  constexpr std::size_t kMostRuns = 16;
  std::array<std::size_t, kMostRuns + 1> starts{};
  std::size_t runs = 1;
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (!less(ranges[i], ranges[i - 1])) continue;
    if (runs == kMostRuns) {
      std::sort(ranges.begin(), ranges.end(), less);
      return;
    }
    starts[runs++] = i;
  }
  starts[runs] = ranges.size();
  const auto at = [&](std::size_t index) {
    return ranges.begin() + static_cast<std::ptrdiff_t>(index);
  };
  while (runs > 1) {
    std::size_t merged = 0;
    for (std::size_t run = 0; run < runs; run += 2) {
      if (run + 1 < runs)
        std::inplace_merge(at(starts[run]), at(starts[run + 1]), at(starts[run + 2]), less);
      starts[merged++] = starts[run];
    }
    starts[merged] = ranges.size();
    runs = merged;
  }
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
  // Nearly every run is one block: room for that, so the list grows once.
  blocks.reserve(ranges.size());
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
  blocks.reserve(ranges.size());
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
