#ifndef ZELVAN_MERGEBLOCKS_H
#define ZELVAN_MERGEBLOCKS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ipv4record.h"
#include "ipv6record.h"
#include "rangecover.h"
#include "rangecover6.h"

namespace zelvan {

// An inclusive range of IPv6 addresses, first <= last.
struct Ipv6Range {
  Uint128 first;
  Uint128 last;
};

// Moves the ranges of `more` to the end of `ranges`, leaving `more` empty;
// into an empty list without the room for them they are handed over whole,
// not copied.
template <typename Range>
void AppendRanges(std::vector<Range>& ranges, std::vector<Range>& more) {
  if (ranges.empty() && ranges.capacity() < more.size()) {
    ranges.swap(more);
  } else {
    ranges.insert(ranges.end(), more.begin(), more.end());
  }
  more.clear();
}

// The same where the order of the ranges does not matter, as to a merge:
// the shorter list is copied behind the longer.
template <typename Range>
void AddRanges(std::vector<Range>& ranges, std::vector<Range>& more) {
  if (more.size() > ranges.size()) ranges.swap(more);
  AppendRanges(ranges, more);
}

// Whether a range that starts at first joins a merged run that ends at last:
// it overlaps the run or starts right after it.
inline bool Joins(std::uint32_t first, std::uint32_t last) {
  return std::uint64_t{first} <= std::uint64_t{last} + 1;
}
inline bool Joins(Uint128 first, Uint128 last) {
  return last == ~Uint128{0} || first <= last + 1;
}

// The ranges of one family as the ascending runs (by first, then last) they
// come in: each registry lists its records in ascending order, so the ranges
// of a few registries one after another are a few runs, which are merged as
// they are read, moving nothing; more runs than kMostRuns are sorted into one.
template <typename Range>
class AscendingRuns {
 public:
  static constexpr std::size_t kMostRuns = 16;
  // One index into each run.
  using Cut = std::array<std::size_t, kMostRuns>;

  explicit AscendingRuns(std::vector<Range>& ranges) : ranges_(ranges) {
    for (std::size_t i = 1; i < ranges.size(); ++i) {
      if (!Less(ranges[i], ranges[i - 1])) continue;
      if (count_ == kMostRuns) {
        std::sort(ranges.begin(), ranges.end(), Less);
        count_ = 1;
        break;
      }
      starts_[count_++] = i;
    }
    if (ranges.empty()) count_ = 0;
    starts_[count_] = ranges.size();
  }

  const std::vector<Range>& ranges() const { return ranges_; }
  std::size_t size() const { return count_; }
  // Where each run begins, and where it ends.
  Cut Begins() const {
    Cut cut{};
    for (std::size_t run = 0; run < count_; ++run)
      cut[run] = starts_[run];
    return cut;
  }
  Cut Ends() const {
    Cut cut{};
    for (std::size_t run = 0; run < count_; ++run)
      cut[run] = starts_[run + 1];
    return cut;
  }

  // Calls close(first, last), in ascending order, for each merged run of the
  // ranges from `from` up to `to` in each run: the ranges that overlap or
  // touch, joined.
  template <typename Close>
  void ForEachMergedRun(const Cut& from, const Cut& to, Close close) const {
    Cut next = from;
    Cut end = to;
    std::size_t runs = 0;
    for (std::size_t run = 0; run < count_; ++run) {
      if (from[run] == to[run]) continue;
      next[runs] = from[run];
      end[runs++] = to[run];
    }
    if (runs == 0) return;
    bool open = false;
    auto first = ranges_[next[0]].first;
    auto last = first;
    while (runs > 0) {
      std::size_t least = 0;
      for (std::size_t run = 1; run < runs; ++run)
        if (Less(ranges_[next[run]], ranges_[next[least]])) least = run;
      const Range& range = ranges_[next[least]];
      if (open && Joins(range.first, last)) {
        last = std::max(last, range.last);
      } else {
        if (open) close(first, last);
        first = range.first;
        last = range.last;
        open = true;
      }
      if (++next[least] == end[least]) {
        // A spent run leaves; the last one takes its place.
        --runs;
        next[least] = next[runs];
        end[least] = end[runs];
      }
    }
    close(first, last);
  }

  // Cuts the ranges into at most `most` slices, each of at least `fewest`
  // ranges, so that no merged run crosses from one slice into the next: each
  // slice's merged runs are then exactly those of the whole, and the slices
  // can be merged side by side. Slice i runs from cuts[i] to cuts[i + 1].
  std::vector<Cut> Slices(std::size_t most, std::size_t fewest) const {
    std::vector<Cut> cuts{Begins()};
    std::size_t longest = 0;
    for (std::size_t run = 1; run < count_; ++run)
      if (Length(run) > Length(longest)) longest = run;
    const std::size_t slices =
        count_ == 0 ? 1 : std::min(most, ranges_.size() / std::max<std::size_t>(fewest, 1));
    // The greatest last address of each run's ranges before `scanned`.
    Cut scanned = Begins();
    std::array<decltype(Range::last), kMostRuns> greatest{};
    for (std::size_t slice = 1; slice < slices; ++slice) {
      // A cut where a range of the longest run starts, if every range that
      // starts before it ends before the address below it.
      const auto value = ranges_[starts_[longest] + Length(longest) * slice / slices].first;
      Cut cut{};
      bool apart = true;
      for (std::size_t run = 0; run < count_; ++run) {
        const auto at = std::lower_bound(
            ranges_.begin() + static_cast<std::ptrdiff_t>(cuts.back()[run]),
            ranges_.begin() + static_cast<std::ptrdiff_t>(starts_[run + 1]), value,
            [](const Range& range, const decltype(Range::first)& v) { return range.first < v; });
        cut[run] = static_cast<std::size_t>(at - ranges_.begin());
        for (; scanned[run] < cut[run]; ++scanned[run])
          if (scanned[run] == starts_[run] || ranges_[scanned[run]].last > greatest[run])
            greatest[run] = ranges_[scanned[run]].last;
        if (cut[run] > starts_[run] && Joins(value, greatest[run])) apart = false;
      }
      if (apart && cut != cuts.back()) cuts.push_back(cut);
    }
    if (Ends() != cuts.back()) cuts.push_back(Ends());
    return cuts;
  }

 private:
  static bool Less(const Range& a, const Range& b) {
    return a.first < b.first || (a.first == b.first && a.last < b.last);
  }
  std::size_t Length(std::size_t run) const { return starts_[run + 1] - starts_[run]; }

  std::vector<Range>& ranges_;
  std::size_t count_ = 1;
  std::array<std::size_t, kMostRuns + 1> starts_{};
};

// Replaces blocks with the fewest CIDR blocks, in ascending order, that cover
// exactly the union of ranges (which may overlap, touch, nest, repeat and come
// in any order), and returns the number of addresses in that union (up to 2^32).
// Linear for ranges that are a few ascending runs, as the registries' are;
// otherwise sorts them in place, O(n log n).
std::uint64_t MergeIpv4Blocks(std::vector<Ipv4Range>& ranges, std::vector<CidrBlock>& blocks);

// The same for IPv6; the union of ::/0 counts 2^128.
AddressCount MergeIpv6Blocks(std::vector<Ipv6Range>& ranges, std::vector<Cidr6Block>& blocks);

}  // namespace zelvan

#endif  // ZELVAN_MERGEBLOCKS_H
