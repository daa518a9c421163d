#ifndef ZELVAN_IPV4RECORD_H
#define ZELVAN_IPV4RECORD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelvan {

// Longest dotted-quad text, without a terminator.
constexpr std::size_t kMaxIpv4Text = 15;

// Parses exactly four decimal numbers 0-255 joined by dots, each without
// leading zeros (some parsers read those as octal), and nothing else.
bool ParseIpv4(std::string_view text, std::uint32_t& address);

// Writes the dotted-quad text of address to out (room for kMaxIpv4Text) and
// returns its length.
std::size_t FormatIpv4(std::uint32_t address, char* out);

// Counts above this cannot fit the IPv4 address space.
constexpr std::uint64_t kIpv4Space = std::uint64_t{1} << 32;

// Reads a record's value field: plain decimal digits and nothing else, of any
// length. False for anything else (a sign, a space, an exponent, trailing
// letters, no digits). Values above kIpv4Space read as kIpv4Space + 1, so
// that no count wraps round into a valid one.
bool ReadCount(std::string_view text, std::uint64_t& count);

// An inclusive range of IPv4 addresses, first <= last.
struct Ipv4Range {
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  std::uint64_t count() const { return std::uint64_t{last} - first + 1; }
};

// The range of a record from its start and value fields; false when the
// start is no plain dotted quad, the value no plain count, the count 0, or
// the range runs past 255.255.255.255.
bool ReadIpv4Range(std::string_view startField, std::string_view valueField, Ipv4Range& range);

}  // namespace zelvan

#endif  // ZELVAN_IPV4RECORD_H
