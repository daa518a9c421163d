#include "listsums.h"

namespace zelvan {
namespace {

constexpr std::string_view kIpv4Sum = "#  Sum is ";
constexpr std::string_view kIpv6Sum = "#  IPv6 sum is ";

std::optional<ListedCount> CountOf(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  ListedCount count;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    count.value = count.value * 10 + (c - '0');
  }
  count.text = std::string(digits);
  return count;
}

// The last sum lines of whole lines in `text`: those before its first line
// feed are left out, as `text` may start in the middle of one.
void TakeSums(std::string_view text, bool whole, ListedSums& sums) {
  std::size_t at = 0;
  if (!whole) {
    at = text.find('\n');
    if (at == std::string_view::npos) return;
    ++at;
  }
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return;  // a line cut off
    const std::string_view line = text.substr(at, end - at);
    if (line.substr(0, kIpv4Sum.size()) == kIpv4Sum) {
      if (auto count = CountOf(line.substr(kIpv4Sum.size()))) sums.ipv4 = std::move(count);
    } else if (line.substr(0, kIpv6Sum.size()) == kIpv6Sum) {
      if (auto count = CountOf(line.substr(kIpv6Sum.size()))) sums.ipv6 = std::move(count);
    }
    at = end + 1;
  }
}

}  // namespace

ListedSums LastSums(std::string_view head, std::string_view tail) {
  ListedSums sums;
  TakeSums(head, true, sums);
  // The tail's come later in the file.
  ListedSums later;
  TakeSums(tail, tail.size() == head.size(), later);
  if (later.ipv4) sums.ipv4 = later.ipv4;
  if (later.ipv6) sums.ipv6 = later.ipv6;
  return sums;
}

std::size_t ProvenanceLength(std::string_view head) {
  std::size_t at = 0;
  bool first = true;
  while (at < head.size()) {
    const std::size_t end = head.find('\n', at);
    if (end == std::string_view::npos) break;
    const std::string_view line = head.substr(at, end - at);
    const bool provenance =
        first ? line.substr(0, 13) == "# Written by " : line.substr(0, 4) == "#   ";
    if (!provenance) break;
    first = false;
    at = end + 1;
  }
  return at;
}

}  // namespace zelvan
