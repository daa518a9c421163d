#include "listsums.h"

namespace zelvan {
namespace {

constexpr std::string_view kIpv4Sum = "  Sum is ";
constexpr std::string_view kIpv6Sum = "  IPv6 sum is ";

// The text of a comment line, or nothing for another line.
std::optional<std::string_view> CommentText(std::string_view line, std::string_view start,
                                            std::string_view end) {
  if (line.size() < start.size() + end.size() || line.substr(0, start.size()) != start ||
      line.substr(line.size() - end.size()) != end)
    return std::nullopt;
  return line.substr(start.size(), line.size() - start.size() - end.size());
}

// The last sum lines of whole lines in `text`: those before its first line
// feed are left out, as `text` may start in the middle of one.
void TakeSums(std::string_view text, bool whole, std::string_view start, std::string_view end,
              ListedSums& sums) {
  std::size_t at = 0;
  if (!whole) {
    at = text.find('\n');
    if (at == std::string_view::npos) return;
    ++at;
  }
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return;  // a line cut off
    const std::optional<std::string_view> comment =
        CommentText(text.substr(at, lf - at), start, end);
    if (comment && comment->substr(0, kIpv4Sum.size()) == kIpv4Sum) {
      if (auto count = CountOf(comment->substr(kIpv4Sum.size()))) sums.ipv4 = std::move(count);
    } else if (comment && comment->substr(0, kIpv6Sum.size()) == kIpv6Sum) {
      if (auto count = CountOf(comment->substr(kIpv6Sum.size()))) sums.ipv6 = std::move(count);
    }
    at = lf + 1;
  }
}

}  // namespace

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

ListedSums LastSums(std::string_view head, std::string_view tail, std::string_view start,
                    std::string_view end) {
  ListedSums sums;
  TakeSums(head, true, start, end, sums);
  // The tail's come later in the file.
  ListedSums later;
  TakeSums(tail, tail.size() == head.size(), start, end, later);
  if (later.ipv4) sums.ipv4 = later.ipv4;
  if (later.ipv6) sums.ipv6 = later.ipv6;
  return sums;
}

std::size_t ProvenanceLength(std::string_view head, std::string_view start, std::string_view end) {
  std::size_t at = 0;
  bool found = false;
  while (at < head.size()) {
    const std::size_t lf = head.find('\n', at);
    if (lf == std::string_view::npos) break;
    const std::optional<std::string_view> comment =
        CommentText(head.substr(at, lf - at), start, end);
    if (!found) {
      // A line before the provenance that is no comment, such as an XML
      // declaration, goes with it; a comment of another kind ends the look.
      if (comment && comment->substr(0, 12) == " Written by ") {
        found = true;
      } else if (comment || at > 0) {
        return 0;
      }
    } else if (!comment || comment->substr(0, 3) != "   ") {
      break;
    }
    at = lf + 1;
  }
  return found ? at : 0;
}

}  // namespace zelvan
