#ifndef ZELVAN_MERGEBLOCKS_H
#define ZELVAN_MERGEBLOCKS_H

#include <cstdint>
#include <vector>

#include "ipv4record.h"
#include "ipv6record.h"
#include "rangecover.h"
#include "rangecover6.h"

namespace zelvan {

// An inclusive range of IPv6 addresses, first <= last.
struct Ipv6Range {
  Uint128 first;
  Uint128 last;
};

// Moves the ranges of `more` to the end of `ranges`, leaving `more` empty;
// into an empty list they are handed over whole, not copied.
template <typename Range>
void AppendRanges(std::vector<Range>& ranges, std::vector<Range>& more) {
  if (ranges.empty()) {
    ranges.swap(more);
  } else {
    ranges.insert(ranges.end(), more.begin(), more.end());
  }
  more.clear();
}

// Replaces blocks with the fewest CIDR blocks, in ascending order, that cover
// exactly the union of ranges (which may overlap, touch, nest, repeat and come
// in any order), and returns the number of addresses in that union (up to 2^32).
// Sorts ranges in place; O(n log n) for the sort, then linear.
std::uint64_t MergeIpv4Blocks(std::vector<Ipv4Range>& ranges, std::vector<CidrBlock>& blocks);

// The same for IPv6; the union of ::/0 counts 2^128.
AddressCount MergeIpv6Blocks(std::vector<Ipv6Range>& ranges, std::vector<Cidr6Block>& blocks);

}  // namespace zelvan

#endif  // ZELVAN_MERGEBLOCKS_H
