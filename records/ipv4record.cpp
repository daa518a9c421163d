#include "ipv4record.h"

#include <array>
#include <cstring>

namespace zelvan {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool ParseIpv4(std::string_view text, std::uint32_t& address) {
  std::uint32_t result = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    const std::size_t first = i;
    std::uint32_t value = 0;
    while (i < text.size() && IsDigit(text[i]) && i - first < 3) {
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - first;
    if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0')) return false;
    result = (result << 8) | value;
  }
  if (i != text.size()) return false;
  address = result;
  return true;
}

namespace {

// The text of each octet with a dot behind it, and the digits' count: one
// store an octet, without a branch on its size.
struct OctetText {
  char text[4];
  std::uint8_t digits;
};

constexpr std::array<OctetText, 256> MakeOctetTexts() {
  std::array<OctetText, 256> texts{};
  for (unsigned octet = 0; octet < 256; ++octet) {
    OctetText& t = texts[octet];
    std::uint8_t n = 0;
    if (octet >= 100) t.text[n++] = static_cast<char>('0' + octet / 100);
    if (octet >= 10) t.text[n++] = static_cast<char>('0' + octet / 10 % 10);
    t.text[n++] = static_cast<char>('0' + octet % 10);
    t.text[n] = '.';
    t.digits = n;
  }
  return texts;
}

constexpr std::array<OctetText, 256> kOctetTexts = MakeOctetTexts();

}  // namespace

std::size_t FormatIpv4(std::uint32_t address, char* out) {
  char* p = out;
  for (int shift = 24; shift > 0; shift -= 8) {
    const OctetText& octet = kOctetTexts[(address >> shift) & 0xFFu];
    std::memcpy(p, octet.text, 4);
    p += octet.digits + 1;
  }
  // The last without its dot: the text may have no room for one.
  const OctetText& last = kOctetTexts[address & 0xFFu];
  std::memcpy(p, last.text, 3);
  p += last.digits;
  return static_cast<std::size_t>(p - out);
}

bool ReadCount(std::string_view text, std::uint64_t& count) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    // Past the address space the value stays just above it, without overflow.
    if (value <= kIpv4Space) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kIpv4Space) value = kIpv4Space + 1;
  }
  count = value;
  return true;
}

bool ReadIpv4Range(std::string_view startField, std::string_view valueField, Ipv4Range& range) {
  std::uint32_t start = 0;
  std::uint64_t count = 0;
  if (!ParseIpv4(startField, start) || !ReadCount(valueField, count)) return false;
  if (count == 0 || std::uint64_t{start} + count > kIpv4Space) return false;
  range.first = start;
  range.last = static_cast<std::uint32_t>(start + count - 1);
  return true;
}

}  // namespace zelvan
