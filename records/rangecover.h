#ifndef ZELVAN_RANGECOVER_H
#define ZELVAN_RANGECOVER_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelvan {

struct CidrBlock {
  std::uint32_t address;
  int prefix;  // 0 to 32
};

// The worst case, 0.0.0.1 to 255.255.255.254, takes 62 blocks.
constexpr std::size_t kMaxCoverBlocks = 64;

struct RangeCover {
  std::array<CidrBlock, kMaxCoverBlocks> blocks;
  std::size_t size = 0;
};

// The smallest list of CIDR blocks, in ascending order, whose union is exactly
// [start, start + count). Requires 1 <= count and start + count <= 2^32.
RangeCover CoverRange(std::uint32_t start, std::uint64_t count);

}  // namespace zelvan

#endif  // ZELVAN_RANGECOVER_H
