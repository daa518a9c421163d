#include "sumcheck.h"

#include <string_view>

namespace zelvan::testing {
namespace {

// Parsed here without the engine's own parsers, so that a fault in them
// cannot hide from the check.

// Canonical decimal: digits only, no leading zero, no more than max.
bool ReadDecimal(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value <= max;
}

bool ReadAddress(std::string_view text, std::uint32_t& address) {
  address = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    std::uint64_t byte = 0;
    if (!ReadDecimal(text.substr(0, dot), 255, byte)) return false;
    address = address << 8 | static_cast<std::uint32_t>(byte);
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return true;
}

// The addresses of "A.B.C.D/P" when it is an aligned block in canonical form.
bool ReadBlock(std::string_view text, std::uint64_t& addresses) {
  const std::size_t slash = text.find('/');
  std::uint32_t address = 0;
  std::uint64_t prefix = 0;
  if (slash == std::string_view::npos || !ReadAddress(text.substr(0, slash), address) ||
      !ReadDecimal(text.substr(slash + 1), 32, prefix))
    return false;
  addresses = std::uint64_t{1} << (32 - prefix);
  return address % addresses == 0;
}

}  // namespace

SumCheck CheckSumLines(const std::string& content) {
  SumCheck check;
  if (!content.empty() && content.back() != '\n') {
    check.ok = false;
    check.problem = "the last line is not whole";
    return check;
  }
  constexpr std::string_view kDeny = "    Deny from ";
  constexpr std::string_view kSum = "#  Sum is ";
  std::string_view rest = content;
  std::int64_t addresses = 0;
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(line.size() + 1);
    std::uint64_t block = 0;
    std::uint64_t sum = 0;
    if (line.substr(0, kDeny.size()) == kDeny && ReadBlock(line.substr(kDeny.size()), block)) {
      addresses += static_cast<std::int64_t>(block);
      check.endsWithSum = false;
    } else if (line.substr(0, kSum.size()) == kSum &&
               ReadDecimal(line.substr(kSum.size()), UINT64_MAX / 10, sum) &&
               sum == static_cast<std::uint64_t>(addresses)) {
      ++check.sumLines;
      check.lastSum = addresses;
      check.endsWithSum = true;
    } else {
      check.ok = false;
      check.problem =
          "'" + std::string(line) + "' after " + std::to_string(addresses) + " addresses";
      return check;
    }
  }
  return check;
}

}  // namespace zelvan::testing
