#include "listsums.h"

#include "lineform.h"
#include "textparts.h"

namespace zelvan {
namespace {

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
    if (comment && StartsWith(*comment, kSumText)) {
      if (auto count = CountOf(comment->substr(kSumText.size()))) sums.ipv4 = std::move(count);
    } else if (comment && StartsWith(*comment, kIpv6SumText)) {
      if (auto count = CountOf(comment->substr(kIpv6SumText.size()))) sums.ipv6 = std::move(count);
    }
    at = lf + 1;
  }
}

}  // namespace

std::string SumLines(Family family, const DocumentCounts& counts, std::string_view start,
                     std::string_view end) {
  std::string lines;
  if (HasIpv4(family)) {
    lines.append(start).append(kSumText);
    AppendDecimal(lines, counts.ipv4);
    lines.append(end).push_back('\n');
  }
  if (HasIpv6(family)) {
    lines.append(start).append(kIpv6SumText);
    counts.ipv6.AppendDecimal(lines);
    lines.append(end).push_back('\n');
  }
  return lines;
}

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
      if (comment && StartsWith(*comment, kWrittenByText)) {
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
