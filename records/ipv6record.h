#ifndef ZELVAN_IPV6RECORD_H
#define ZELVAN_IPV6RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvan {

// An IPv6 address, the first group in the top 16 bits. GCC and Clang have the
// type on 64-bit targets; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 Uint128;

// Longest canonical IPv6 text (eight groups of four digits), without a terminator.
constexpr std::size_t kMaxIpv6Text = 39;

// Parses the text forms of an IPv6 address: eight groups of one to four hex
// digits in either case, joined by colons; one "::" standing for one or more
// zero groups; the last 32 bits optionally as a dotted IPv4 address with the
// rules of ParseIpv4 (so "::ffff:1.2.3.4"). Nothing else: no zone id, no
// brackets, no prefix length, no white space.
bool ParseIpv6(std::string_view text, Uint128& address);

// Writes the canonical text of address to out (room for kMaxIpv6Text) and
// returns its length: lower case, no leading zeros in a group, the longest run
// of two or more zero groups (the first of equally long ones) as "::". The
// last 32 bits are always hex groups, never dotted, so that every reader takes it.
std::size_t FormatIpv6(Uint128 address, char* out);

// Reads a record's prefix length: decimal 0 to 128 written without a sign,
// white space or leading zeros ("0" itself is the one number starting with 0),
// so that a value reads the same to every tool that later loads the list.
bool ReadPrefixLength(std::string_view text, int& prefix);

// Whether address/prefix is a network address: prefix is 0 to 128 and no bit
// of address past the prefix is set.
bool IsIpv6Block(Uint128 address, int prefix);

// The last address of the block of address/prefix, prefix 0 to 128.
inline Uint128 Ipv6BlockLast(Uint128 address, int prefix) {
  return prefix == 128 ? address : address | (~Uint128{0} >> prefix);
}

// Longest decimal text of a Uint128 (2^128 - 1), without a terminator.
constexpr std::size_t kMaxUint128Decimal = 39;

// Writes value in decimal to out (room for kMaxUint128Decimal), returns its length.
std::size_t FormatDecimal128(Uint128 value, char* out);

// Longest decimal text of an AddressCount (just under 2^192), without a terminator.
constexpr std::size_t kMaxAddressCountText = 58;

// A running count of IPv6 addresses. A ::/0 alone is 2^128, one more than
// Uint128 holds, and the counts of five registries' parts add up on top, so
// the count keeps a 64-bit carry above the 128 bits: exact up to 2^192.
class AddressCount {
 public:
  void Add(Uint128 addresses);
  // Adds the 2^(128 - prefix) addresses of one block; prefix is 0 to 128.
  void AddBlock(int prefix);
  void Add(const AddressCount& other);

  // The count is carry() * 2^128 + low().
  Uint128 low() const { return low_; }
  std::uint64_t carry() const { return carry_; }

  // Writes the count in decimal to out (room for kMaxAddressCountText), returns its length.
  std::size_t FormatDecimal(char* out) const;
  void AppendDecimal(std::string& text) const;

  friend bool operator==(const AddressCount& a, const AddressCount& b) {
    return a.low_ == b.low_ && a.carry_ == b.carry_;
  }
  friend bool operator!=(const AddressCount& a, const AddressCount& b) { return !(a == b); }

 private:
  Uint128 low_ = 0;
  std::uint64_t carry_ = 0;
};

}  // namespace zelvan

#endif  // ZELVAN_IPV6RECORD_H
