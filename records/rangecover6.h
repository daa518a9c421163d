#ifndef ZELVAN_RANGECOVER6_H
#define ZELVAN_RANGECOVER6_H

#include <vector>

#include "ipv6record.h"

namespace zelvan {

struct Cidr6Block {
  Uint128 address;
  int prefix;  // 0 to 128
};

// The worst case, ::1 to ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe, takes 254 blocks.
constexpr std::size_t kMaxCover6Blocks = 254;

// Appends to blocks the smallest list of CIDR blocks, in ascending order, whose
// union is exactly [first, last]. Requires first <= last; last may be the top
// address, and first..last may be the whole space (one ::/0).
void CoverRange6(Uint128 first, Uint128 last, std::vector<Cidr6Block>& blocks);

}  // namespace zelvan

#endif  // ZELVAN_RANGECOVER6_H
