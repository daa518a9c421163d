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

// Reads a record's value field as the C library reads a decimal integer:
// leading white space, an optional sign, digits up to the first other
// character; no digits give 0, and values beyond 32 bits give the nearest limit.
std::int32_t ReadCount(std::string_view text);

}  // namespace zelvan

#endif  // ZELVAN_IPV4RECORD_H
