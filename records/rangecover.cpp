#include "rangecover.h"

namespace zelvan {

RangeCover CoverRange(std::uint32_t start, std::uint64_t count) {
  RangeCover cover;
  std::uint64_t next = start;
  while (count > 0) {
    // The largest block aligned at `next` that still fits in what is left.
    int bits = 32;
    if (next != 0) bits = __builtin_ctzll(next);
    while (bits > 0 && (std::uint64_t{1} << bits) > count)
      --bits;
    cover.blocks[cover.size++] = CidrBlock{static_cast<std::uint32_t>(next), 32 - bits};
    next += std::uint64_t{1} << bits;
    count -= std::uint64_t{1} << bits;
  }
  return cover;
}

}  // namespace zelvan
