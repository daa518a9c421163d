#include "delegable.h"

#include <array>
#include <cstdint>

namespace zelvan {
namespace {

// The ranges that the IANA IPv4 and IPv6 Special-Purpose Address Registries
// list (https://www.iana.org/assignments/iana-ipv4-special-registry/ and
// .../iana-ipv6-special-registry/, read 2027-01), with IPv4 multicast and the
// reserved 240.0.0.0/4 beside them, and IPv6 multicast: the ranges that no
// registry delegates. Blocks of those registries that registries do assign
// (AS112's 2620:4f:8000::/48, for one) are left out.
struct Special4 {
  const char* block;
  std::uint32_t first;
  int prefix;
  const char* use;
};

constexpr std::uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

constexpr std::array<Special4, 14> kSpecial4 = {{
    {"0.0.0.0/8", Address(0, 0, 0, 0), 8, "this network"},
    {"10.0.0.0/8", Address(10, 0, 0, 0), 8, "private use"},
    {"100.64.0.0/10", Address(100, 64, 0, 0), 10, "shared address space"},
    {"127.0.0.0/8", Address(127, 0, 0, 0), 8, "loopback"},
    {"169.254.0.0/16", Address(169, 254, 0, 0), 16, "link local"},
    {"172.16.0.0/12", Address(172, 16, 0, 0), 12, "private use"},
    {"192.0.0.0/24", Address(192, 0, 0, 0), 24, "IETF protocol assignments"},
    {"192.0.2.0/24", Address(192, 0, 2, 0), 24, "documentation"},
    {"192.168.0.0/16", Address(192, 168, 0, 0), 16, "private use"},
    {"198.18.0.0/15", Address(198, 18, 0, 0), 15, "benchmarking"},
    {"198.51.100.0/24", Address(198, 51, 100, 0), 24, "documentation"},
    {"203.0.113.0/24", Address(203, 0, 113, 0), 24, "documentation"},
    {"224.0.0.0/4", Address(224, 0, 0, 0), 4, "multicast"},
    {"240.0.0.0/4", Address(240, 0, 0, 0), 4, "reserved"},
}};

struct Special6 {
  const char* block;
  std::uint64_t high;  // the top 64 bits of the first address
  std::uint64_t low;
  int prefix;
  const char* use;
};

constexpr std::array<Special6, 9> kSpecial6 = {{
    {"::/128", 0, 0, 128, "unspecified address"},
    {"::1/128", 0, 1, 128, "loopback"},
    {"::ffff:0:0/96", 0, 0xFFFF00000000ull, 96, "IPv4-mapped addresses"},
    {"64:ff9b::/96", 0x0064FF9B00000000ull, 0, 96, "IPv4-IPv6 translation"},
    {"100::/64", 0x0100000000000000ull, 0, 64, "discard only"},
    {"2001:db8::/32", 0x20010DB800000000ull, 0, 32, "documentation"},
    {"fc00::/7", 0xFC00000000000000ull, 0, 7, "unique local"},
    {"fe80::/10", 0xFE80000000000000ull, 0, 10, "link-local unicast"},
    {"ff00::/8", 0xFF00000000000000ull, 0, 8, "multicast"},
}};

// The most addresses IANA hands a registry at once.
constexpr std::uint64_t kWidestIpv4 = std::uint64_t{1} << 24;
constexpr int kWidestIpv6Prefix = 12;

// The first octets of the addresses that a special range holds: a range of
// at most a /8 lies in one or two of them, so most ranges need no closer look.
constexpr std::array<bool, 256> SpecialOctets() {
  std::array<bool, 256> octets{};
  for (const Special4& special : kSpecial4) {
    const std::uint32_t last = special.first | (~std::uint32_t{0} >> special.prefix);
    for (std::uint32_t octet = special.first >> 24; octet <= last >> 24; ++octet)
      octets[octet] = true;
  }
  return octets;
}
constexpr std::array<bool, 256> kSpecialOctets = SpecialOctets();

const Special4* Overlapped(const Ipv4Range& range) {
  if (!kSpecialOctets[range.first >> 24] && !kSpecialOctets[range.last >> 24]) return nullptr;
  for (const Special4& special : kSpecial4) {
    const std::uint32_t last = special.first | (~std::uint32_t{0} >> special.prefix);
    if (range.first <= last && special.first <= range.last) return &special;
  }
  return nullptr;
}

const Special6* Overlapped(Uint128 first, Uint128 last) {
  for (const Special6& special : kSpecial6) {
    const Uint128 start = (Uint128{special.high} << 64) | special.low;
    // A shift by all 128 bits is undefined: a /128 has no host bits.
    const Uint128 end = special.prefix == 128 ? start : start | (~Uint128{0} >> special.prefix);
    if (first <= end && start <= last) return &special;
  }
  return nullptr;
}

// Whether the range holds more addresses than a block of the prefix.
bool WiderThan(Uint128 first, Uint128 last, int prefix) {
  return last - first > (~Uint128{0} >> prefix);
}

}  // namespace

bool OverlapsSpecial(const Ipv4Range& range) {
  return Overlapped(range) != nullptr;
}

bool OverlapsSpecial(Uint128 first, Uint128 last) {
  return Overlapped(first, last) != nullptr;
}

bool IsDelegable(const Ipv4Range& range) {
  return range.count() <= kWidestIpv4 && Overlapped(range) == nullptr;
}

bool IsDelegable(Uint128 first, Uint128 last) {
  return !WiderThan(first, last, kWidestIpv6Prefix) && Overlapped(first, last) == nullptr;
}

std::string WhyNotDelegable(const Ipv4Range& range) {
  if (range.count() > kWidestIpv4) return "is wider than a /8";
  if (const Special4* special = Overlapped(range))
    return std::string("overlaps ") + special->block + " (" + special->use + ")";
  return {};
}

std::string WhyNotDelegable(Uint128 first, Uint128 last) {
  if (WiderThan(first, last, kWidestIpv6Prefix)) return "is wider than a /12";
  if (const Special6* special = Overlapped(first, last))
    return std::string("overlaps ") + special->block + " (" + special->use + ")";
  return {};
}

}  // namespace zelvan
