#include "documentblocks.h"

namespace zelvan {

std::string DocumentSumLines(Family family, const DocumentCounts& counts, std::string_view start,
                             std::string_view end) {
  std::string lines;
  if (HasIpv4(family)) {
    lines += std::string(start) + "  Sum is ";
    AppendDecimal(lines, counts.ipv4);
    lines += std::string(end) + "\n";
  }
  if (HasIpv6(family)) {
    lines += std::string(start) + "  IPv6 sum is ";
    counts.ipv6.AppendDecimal(lines);
    lines += std::string(end) + "\n";
  }
  return lines;
}

}  // namespace zelvan
