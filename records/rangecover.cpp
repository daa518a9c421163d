#include "rangecover.h"

namespace zelvan {

RangeCover CoverRange(std::uint32_t start, std::uint64_t count) {
  RangeCover cover;
  std::uint64_t next = start;
  while (count > 0) {
    // The largest block aligned at `next` that still fits in what is left:
    // no more bits than `next` ends in zeros, nor than the largest power of
    // two in `count`.
    const int aligned = next == 0 ? 32 : __builtin_ctzll(next);
    const int fits = 63 - __builtin_clzll(count);
    const int bits = aligned < fits ? aligned : fits;
    cover.blocks[cover.size++] = CidrBlock{static_cast<std::uint32_t>(next), 32 - bits};
    next += std::uint64_t{1} << bits;
    count -= std::uint64_t{1} << bits;
  }
  return cover;
}

}  // namespace zelvan
