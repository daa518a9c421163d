#include "partmaker.h"

#include <algorithm>

#include "delegable.h"
#include "lineform.h"
#include "listsums.h"
#include "rangecover.h"
#include "splitfields.h"

namespace zelvan {

void Part::Clear() {
  ClearText();
  sum = 0;
  ipv6Sum = {};
  skippedIpv4 = skippedIpv6 = 0;
  blocks = 0;
  blocks6 = 0;
  ranges4.clear();
  ranges6.clear();
}

void Part::Append(Part&& later) {
  if (lines.empty() && earlier.empty()) {
    lines.swap(later.lines);
    earlier.swap(later.earlier);
  } else if (!later.lines.empty() || !later.earlier.empty()) {
    // A piece's text stays where it was made: copying it into one text would
    // cost fresh pages, and their faults, for all of it.
    if (!lines.empty()) earlier.push_back(std::move(lines));
    for (std::string& text : later.earlier)
      earlier.push_back(std::move(text));
    lines = std::move(later.lines);
  }
  sum += later.sum;
  ipv6Sum.Add(later.ipv6Sum);
  skippedIpv4 += later.skippedIpv4;
  skippedIpv6 += later.skippedIpv6;
  blocks += later.blocks;
  blocks6 += later.blocks6;
  AppendRanges(ranges4, later.ranges4);
  AppendRanges(ranges6, later.ranges6);
}

void Part::Append(std::vector<Part>& later) {
  std::size_t more4 = 0;
  std::size_t more6 = 0;
  for (const Part& part : later) {
    more4 += part.ranges4.size();
    more6 += part.ranges6.size();
  }
  if (more4 > 0) ranges4.reserve(ranges4.size() + more4);
  if (more6 > 0) ranges6.reserve(ranges6.size() + more6);
  for (Part& part : later)
    Append(std::move(part));
  later.clear();
}

void Part::MoveTextTo(std::vector<std::string>& texts) {
  for (std::string& text : earlier)
    texts.push_back(std::move(text));
  texts.push_back(std::move(lines));
  ClearText();
}

std::size_t Part::TextSize() const {
  std::size_t size = lines.size();
  for (const std::string& text : earlier)
    size += text.size();
  return size;
}

std::vector<std::string_view> Part::Text() const {
  std::vector<std::string_view> text(earlier.begin(), earlier.end());
  text.push_back(lines);
  return text;
}

PartMaker::PartMaker(const FormOptions& options)
    : family_(options.family),
      form_(options.form),
      allow_(options.allow),
      merge_(options.merge),
      sets_(FormOf(options.form).kind != FormKind::kLines),
      document_(FormOf(options.form).kind == FormKind::kDocument),
      commentStart_(FormOf(options.form).commentStart),
      commentEnd_(FormOf(options.form).commentEnd),
      except_(options.except && !options.except->empty() ? options.except.get() : nullptr) {}

bool PartMaker::TakeRecord(std::string_view line, bool ipv6, Part& part) {
  const bool taken = ipv6 ? TakeIpv6Record(line, part) : TakeIpv4Record(line, part);
  if (!taken) ++(ipv6 ? part.skippedIpv6 : part.skippedIpv4);
  return taken;
}

bool PartMaker::TakeIpv4Record(std::string_view line, Part& part) {
  std::string_view start;
  std::string_view value;
  if (!StartAndValueFields(line, fields_, start, value)) return false;
  Ipv4Range range;
  // A record of a range that no registry delegates is no delegation.
  if (!ReadIpv4Range(start, value, range) || !IsDelegable(range)) return false;
  if (except_ == nullptr) {
    TakeIpv4Range(range, part);
  } else {
    except_->ForEachOutside(range, [&](const Ipv4Range& piece) { TakeIpv4Range(piece, part); });
  }
  return true;
}

void PartMaker::TakeIpv4Range(const Ipv4Range& range, Part& part) {
  if (sets_) {
    // The set's elements come from all the Write's ranges at its end.
    part.ranges4.push_back(range);
    if (!merge_) part.sum += static_cast<std::int64_t>(range.count());
    return;
  }
  if (merge_) {
    part.ranges4.push_back(range);
    return;
  }
  const RangeCover cover = CoverRange(range.first, range.count());
  for (std::size_t b = 0; b < cover.size; ++b)
    AppendIpv4Block(part, cover.blocks[b].address, cover.blocks[b].prefix);
  part.sum += static_cast<std::int64_t>(range.count());
}

bool PartMaker::TakeIpv6Record(std::string_view line, Part& part) {
  std::string_view start;
  std::string_view value;
  if (!StartAndValueFields(line, fields_, start, value)) return false;
  Uint128 address = 0;
  int prefix = 0;
  if (!ParseIpv6(start, address) || !ReadPrefixLength(value, prefix) ||
      !IsIpv6Block(address, prefix))
    return false;
  const Uint128 last = Ipv6BlockLast(address, prefix);
  if (!IsDelegable(address, last)) return false;
  if (except_ == nullptr) {
    if (merge_ || sets_) {
      part.ranges6.push_back({address, last});
      if (sets_ && !merge_) part.ipv6Sum.AddBlock(prefix);
      return true;
    }
    AppendIpv6Block(part, address, prefix);
    part.ipv6Sum.AddBlock(prefix);
    return true;
  }
  except_->ForEachOutside(Ipv6Range{address, last},
                          [&](const Ipv6Range& piece) { TakeIpv6Range(piece, part); });
  return true;
}

void PartMaker::TakeIpv6Range(const Ipv6Range& range, Part& part) {
  if (merge_ || sets_) {
    part.ranges6.push_back(range);
    if (sets_ && !merge_) part.ipv6Sum.Add(range.last - range.first + 1);
    return;
  }
  blocks6_.clear();
  CoverRange6(range.first, range.last, blocks6_);
  for (const Cidr6Block& block : blocks6_) {
    AppendIpv6Block(part, block.address, block.prefix);
    part.ipv6Sum.AddBlock(block.prefix);
  }
}

namespace {

// Room for one more block line in the part's text. Grown in one string, the
// text was copied at each doubling; it goes on in a new one instead, each
// twice the one before, up to a size that wastes little at the end.
void MakeRoomForLine(Part& part) {
  constexpr std::size_t kLongestLine = 96;
  constexpr std::size_t kFirstText = 512;
  constexpr std::size_t kLargestText = 256 * 1024;
  std::string& lines = part.lines;
  if (lines.capacity() - lines.size() >= kLongestLine) return;
  if (lines.empty()) {
    lines.reserve(kFirstText);
    return;
  }
  const std::size_t next = std::min(kLargestText, lines.capacity() * 2);
  part.earlier.push_back(std::move(lines));
  lines = std::string();
  lines.reserve(next);
}

}  // namespace

void PartMaker::AppendIpv4Block(Part& part, std::uint32_t address, int prefix) {
  MakeRoomForLine(part);
  AppendIpv4BlockLine(part.lines, form_, allow_, address, prefix);
  ++part.blocks;
}

void PartMaker::AppendIpv6Block(Part& part, Uint128 address, int prefix) {
  MakeRoomForLine(part);
  AppendIpv6BlockLine(part.lines, form_, allow_, address, prefix);
  ++part.blocks;
  ++part.blocks6;
}

void PartMaker::EndPart(Part& part, std::int64_t sum, const AddressCount& ipv6Sum) {
  if (sets_ && merge_) {
    // The sums count the part's union; its ranges stay for the sets.
    part.sum += static_cast<std::int64_t>(MergeIpv4Blocks(part.ranges4, blocks4_));
    part.ipv6Sum.Add(MergeIpv6Blocks(part.ranges6, blocks6_));
  } else if (merge_) {
    // The sums count the union, block by block.
    MergeIpv4Blocks(part.ranges4, blocks4_);
    for (const CidrBlock& block : blocks4_) {
      AppendIpv4Block(part, block.address, block.prefix);
      part.sum += std::int64_t{1} << (32 - block.prefix);
    }
    MergeIpv6Blocks(part.ranges6, blocks6_);
    for (const Cidr6Block& block : blocks6_) {
      AppendIpv6Block(part, block.address, block.prefix);
      part.ipv6Sum.AddBlock(block.prefix);
    }
    part.ranges4.clear();
    part.ranges6.clear();
  }
  // A document tells its sums itself, at its end.
  if (document_) return;
  AddressCount total = ipv6Sum;
  total.Add(part.ipv6Sum);
  part.lines +=
      SumLines(family_, DocumentCounts{sum + part.sum, total}, commentStart_, commentEnd_);
}

}  // namespace zelvan
