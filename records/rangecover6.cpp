#include "rangecover6.h"

#include <algorithm>

namespace zelvan {
namespace {

int LeadingZeros(Uint128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return __builtin_clzll(high);
  const auto low = static_cast<std::uint64_t>(value);
  if (low != 0) return 64 + __builtin_clzll(low);
  return 128;
}

int TrailingZeros(Uint128 value) {
  const auto low = static_cast<std::uint64_t>(value);
  if (low != 0) return __builtin_ctzll(low);
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 64 + __builtin_ctzll(high);
  return 128;
}

// The addresses of a block of 2^bits addresses, less one (so 128 bits fit).
Uint128 SpanOf(int bits) {
  return bits == 128 ? ~Uint128{0} : (Uint128{1} << bits) - 1;
}

}  // namespace

void CoverRange6(Uint128 first, Uint128 last, std::vector<Cidr6Block>& blocks) {
  Uint128 next = first;
  for (;;) {
    // The largest block aligned at `next` that ends at or before `last`.
    // Spans are compared, not ends, so that nothing wraps past the top.
    // The count is last - next + 1, which is 2^128 for the whole space.
    const Uint128 rest = last - next;
    const int fits = rest == ~Uint128{0} ? 128 : 127 - LeadingZeros(rest + 1);
    const int bits = std::min(TrailingZeros(next), fits);
    blocks.push_back(Cidr6Block{next, 128 - bits});
    if (last - next == SpanOf(bits)) return;
    next += SpanOf(bits) + 1;
  }
}

}  // namespace zelvan
