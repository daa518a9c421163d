#include "ipv6record.h"

#include "ipv4record.h"

namespace zelvan {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseIpv6(std::string_view text, Uint128& address) {
  std::uint16_t groups[8] = {};
  int count = 0;
  int gap = -1;  // the number of groups before "::", when there is one
  std::size_t i = 0;
  if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
    gap = 0;
    i = 2;
  }
  // Each turn reads one group (or the dotted tail) and the colons after it.
  while (i < text.size()) {
    const std::size_t first = i;
    unsigned value = 0;
    while (i < text.size() && HexValue(text[i]) >= 0 && i - first < 5) {
      value = value * 16 + static_cast<unsigned>(HexValue(text[i]));
      ++i;
    }
    if (i < text.size() && text[i] == '.') {
      std::uint32_t ipv4 = 0;
      if (count > 6 || !ParseIpv4(text.substr(first), ipv4)) return false;
      groups[count++] = static_cast<std::uint16_t>(ipv4 >> 16);
      groups[count++] = static_cast<std::uint16_t>(ipv4 & 0xFFFFu);
      i = text.size();
      break;
    }
    if (i == first || i - first > 4 || count == 8) return false;
    groups[count++] = static_cast<std::uint16_t>(value);
    if (i == text.size()) break;
    if (text[i] != ':') return false;
    ++i;
    if (i < text.size() && text[i] == ':') {
      if (gap >= 0) return false;
      gap = count;
      ++i;
    } else if (i == text.size()) {
      return false;  // a lone trailing colon
    }
  }
  if (gap < 0 ? count != 8 : count > 7) return false;

  Uint128 result = 0;
  const int zeros = 8 - count;
  for (int g = 0, source = 0; g < 8; ++g) {
    const bool inGap = gap >= 0 && g >= gap && g < gap + zeros;
    result = (result << 16) | (inGap ? 0u : groups[source++]);
  }
  address = result;
  return true;
}

std::size_t FormatIpv6(Uint128 address, char* out) {
  unsigned groups[8];
  for (int g = 0; g < 8; ++g)
    groups[g] = static_cast<unsigned>(address >> (16 * (7 - g))) & 0xFFFFu;

  int bestStart = -1;
  int bestLength = 1;  // a single zero group stays written out
  for (int g = 0; g < 8;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    int end = g;
    while (end < 8 && groups[end] == 0)
      ++end;
    if (end - g > bestLength) {
      bestStart = g;
      bestLength = end - g;
    }
    g = end;
  }

  static const char kDigits[] = "0123456789abcdef";
  char* p = out;
  bool separate = false;
  for (int g = 0; g < 8; ++g) {
    if (g == bestStart) {
      *p++ = ':';
      *p++ = ':';
      g += bestLength - 1;
      separate = false;
      continue;
    }
    if (separate) *p++ = ':';
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (groups[g] >> shift) & 0xFu;
      if (digit != 0 || started || shift == 0) {
        *p++ = kDigits[digit];
        started = true;
      }
    }
    separate = true;
  }
  return static_cast<std::size_t>(p - out);
}

bool ReadPrefixLength(std::string_view text, int& prefix) {
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 128) return false;
  prefix = value;
  return true;
}

bool IsIpv6Block(Uint128 address, int prefix) {
  if (prefix < 0 || prefix > 128) return false;
  if (prefix == 128) return true;
  const Uint128 hostBits = ~Uint128{0} >> prefix;
  return (address & hostBits) == 0;
}

std::size_t FormatDecimal128(Uint128 value, char* out) {
  char reversed[kMaxUint128Decimal];
  std::size_t size = 0;
  do {
    reversed[size++] = static_cast<char>('0' + static_cast<unsigned>(value % 10));
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < size; ++i)
    out[i] = reversed[size - 1 - i];
  return size;
}

void AddressCount::Add(Uint128 addresses) {
  low_ += addresses;
  if (low_ < addresses) ++carry_;
}

void AddressCount::AddBlock(int prefix) {
  if (prefix == 0) {
    ++carry_;
  } else {
    Add(Uint128{1} << (128 - prefix));
  }
}

void AddressCount::Add(const AddressCount& other) {
  carry_ += other.carry_;
  Add(other.low_);
}

std::size_t AddressCount::FormatDecimal(char* out) const {
  // Three 64-bit limbs, most significant first, divided by 10^19 until zero:
  // each division yields the next nineteen decimal digits from the right.
  constexpr std::uint64_t kChunk = 10000000000000000000ull;
  std::uint64_t limbs[3] = {carry_, static_cast<std::uint64_t>(low_ >> 64),
                            static_cast<std::uint64_t>(low_)};
  std::uint64_t chunks[4];
  int chunkCount = 0;
  do {
    Uint128 remainder = 0;
    for (std::uint64_t& limb : limbs) {
      const Uint128 part = (remainder << 64) | limb;
      limb = static_cast<std::uint64_t>(part / kChunk);
      remainder = part % kChunk;
    }
    chunks[chunkCount++] = static_cast<std::uint64_t>(remainder);
  } while (limbs[0] != 0 || limbs[1] != 0 || limbs[2] != 0);

  std::size_t size = FormatDecimal128(chunks[chunkCount - 1], out);
  for (int c = chunkCount - 2; c >= 0; --c) {
    std::uint64_t chunk = chunks[c];
    for (int digit = 18; digit >= 0; --digit) {
      out[size + static_cast<std::size_t>(digit)] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
    size += 19;
  }
  return size;
}

void AddressCount::AppendDecimal(std::string& text) const {
  char digits[kMaxAddressCountText];
  text.append(digits, FormatDecimal(digits));
}

}  // namespace zelvan
