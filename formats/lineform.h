#ifndef ZELVAN_LINEFORM_H
#define ZELVAN_LINEFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms.h"
#include "ipv4record.h"
#include "ipv6record.h"

namespace zelvan {

// Appends one line that denies (or, with `allow`, allows) the block of
// `prefix` bits at address in the given form, ended by a line feed.
void AppendIpv4BlockLine(std::string& out, LineForm form, bool allow, std::uint32_t address,
                         int prefix);
void AppendIpv6BlockLine(std::string& out, LineForm form, bool allow, Uint128 address, int prefix);

// Room for "/" and a prefix length behind an address.
inline constexpr std::size_t kMaxPrefixText = 4;

// Writes "/" and the prefix length at block[length], which has room for
// kMaxPrefixText more characters; returns the new length.
inline std::size_t AppendPrefix(char* block, std::size_t length, int prefix) {
  block[length++] = '/';
  if (prefix >= 100) block[length++] = static_cast<char>('0' + prefix / 100);
  if (prefix >= 10) block[length++] = static_cast<char>('0' + prefix / 10 % 10);
  block[length++] = static_cast<char>('0' + prefix % 10);
  return length;
}

// Room for a block's text, "address/prefix", of either family.
inline constexpr std::size_t kMaxBlockText = kMaxIpv6Text + kMaxPrefixText;

// Writes the block's text, "1.0.1.0/24" or "2001:200::/23", at text (room
// for kMaxBlockText) and returns its length.
inline std::size_t FormatBlock(std::uint32_t address, int prefix, char* text) {
  return AppendPrefix(text, FormatIpv4(address, text), prefix);
}
inline std::size_t FormatBlock(Uint128 address, int prefix, char* text) {
  return AppendPrefix(text, FormatIpv6(address, text), prefix);
}

// Appends the value in decimal, a minus sign first when negative.
void AppendDecimal(std::string& out, std::int64_t value);

}  // namespace zelvan

#endif  // ZELVAN_LINEFORM_H
