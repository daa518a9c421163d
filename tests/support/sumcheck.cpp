#include "sumcheck.h"

#include <sstream>

#include "ipv4record.h"

namespace zelvan::testing {
namespace {

bool ReadBlock(const std::string& text, std::uint64_t& addresses) {
  const std::size_t slash = text.find('/');
  std::uint32_t address = 0;
  if (slash == std::string::npos || !ParseIpv4(text.substr(0, slash), address)) return false;
  const std::string prefixText = text.substr(slash + 1);
  std::uint64_t prefix = 0;
  if (!ReadCount(prefixText, prefix) || prefix > 32 || std::to_string(prefix) != prefixText)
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
  std::istringstream in(content);
  std::int64_t addresses = 0;
  for (std::string line; std::getline(in, line);) {
    constexpr const char* kDeny = "    Deny from ";
    constexpr const char* kSum = "#  Sum is ";
    std::uint64_t block = 0;
    if (line.rfind(kDeny, 0) == 0 && ReadBlock(line.substr(14), block)) {
      addresses += static_cast<std::int64_t>(block);
    } else if (line.rfind(kSum, 0) == 0 && line.substr(10) == std::to_string(addresses)) {
      ++check.sumLines;
      check.lastSum = addresses;
    } else {
      check.ok = false;
      check.problem = "'" + line + "' after " + std::to_string(addresses) + " addresses";
      return check;
    }
  }
  return check;
}

}  // namespace zelvan::testing
