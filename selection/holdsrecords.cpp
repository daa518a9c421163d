#include "holdsrecords.h"

#include <cstring>
#include <string_view>

namespace zelvan {
namespace {

bool IsRecord(std::string_view line) {
  std::string_view fields[5];
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < 5) {
    const std::size_t bar = line.find('|', start);
    fields[count++] = line.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (count < 5) return false;
  return fields[1] != "*" && (fields[2] == "ipv4" || fields[2] == "ipv6" || fields[2] == "asn");
}

}  // namespace

bool HoldsRecords(const SourceSlot& slot) {
  for (std::int32_t i = 0; i < slot.nBuff; ++i) {
    const char* line = slot.Line(i);
    // Most lines that are no record hold no "|" at all.
    if (std::strchr(line, '|') != nullptr && IsRecord(line)) return true;
  }
  return false;
}

}  // namespace zelvan
