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
// The ranges may lie in several lists, taken one after the other, as the
// pieces of a file give them: a run goes on from one list into the next, so
// that they need not be copied into one (fresh memory costs its page faults).
template <typename Range>
class AscendingRuns {
 public:
  static constexpr std::size_t kMostRuns = 16;
  // A place in each run, counted from the run's first range.
  using Cut = std::array<std::size_t, kMostRuns>;

  explicit AscendingRuns(const std::vector<Range>& ranges) { Take(&ranges, 1); }
  explicit AscendingRuns(const std::vector<std::vector<Range>>& lists) {
    Take(lists.data(), lists.size());
  }
  // Points into the lists, or into its own sorted copy of them.
  AscendingRuns(const AscendingRuns&) = delete;
  AscendingRuns& operator=(const AscendingRuns&) = delete;

  // The runs, and the ranges in all of them.
  std::size_t size() const { return count_; }
  std::size_t ranges() const {
    std::size_t all = 0;
    for (std::size_t run = 0; run < count_; ++run)
      all += length_[run];
    return all;
  }
  // Where each run begins, and where it ends.
  Cut Begins() const { return Cut{}; }
  Cut Ends() const {
    Cut cut{};
    for (std::size_t run = 0; run < count_; ++run)
      cut[run] = length_[run];
    return cut;
  }

  // Calls close(first, last), in ascending order, for each merged run of the
  // ranges from `from` up to `to` in each run: the ranges that overlap or
  // touch, joined.
  template <typename Close>
  void ForEachMergedRun(const Cut& from, const Cut& to, Close close) const {
    std::array<Cursor, kMostRuns> next;
    std::size_t runs = 0;
    for (std::size_t run = 0; run < count_; ++run)
      if (from[run] != to[run]) next[runs++] = CursorAt(run, from[run], to[run]);
    if (runs == 0) return;
    bool open = false;
    auto first = next[0].at->first;
    auto last = first;
    while (runs > 0) {
      std::size_t least = 0;
      for (std::size_t run = 1; run < runs; ++run)
        if (Less(*next[run].at, *next[least].at)) least = run;
      const Range& range = *next[least].at;
      if (open && Joins(range.first, last)) {
        last = std::max(last, range.last);
      } else {
        if (open) close(first, last);
        first = range.first;
        last = range.last;
        open = true;
      }
      if (!next[least].Advance()) {
        // A spent run leaves; the last one takes its place.
        next[least] = next[--runs];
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
      if (length_[run] > length_[longest]) longest = run;
    const std::size_t slices =
        count_ == 0 ? 1 : std::min(most, ranges() / std::max<std::size_t>(fewest, 1));
    // The greatest last address of each run's ranges before `scanned`.
    Cut scanned = Begins();
    std::array<decltype(Range::last), kMostRuns> greatest{};
    for (std::size_t slice = 1; slice < slices; ++slice) {
      // A cut where a range of the longest run starts, if every range that
      // starts before it ends before the address below it.
      const auto value = At(longest, length_[longest] * slice / slices).first;
      Cut cut{};
      bool apart = true;
      for (std::size_t run = 0; run < count_; ++run) {
        cut[run] = FirstFrom(run, cuts.back()[run], value);
        while (scanned[run] < cut[run]) {
          const Stretch& stretch = StretchOf(run, scanned[run]);
          const std::size_t stop = std::min(cut[run], stretch.at + stretch.size);
          for (; scanned[run] < stop; ++scanned[run]) {
            const Range& range = stretch.first[scanned[run] - stretch.at];
            if (scanned[run] == 0 || range.last > greatest[run]) greatest[run] = range.last;
          }
        }
        if (cut[run] > 0 && Joins(value, greatest[run])) apart = false;
      }
      if (apart && cut != cuts.back()) cuts.push_back(cut);
    }
    if (Ends() != cuts.back()) cuts.push_back(Ends());
    return cuts;
  }

 private:
  // Ranges side by side in one list, all in one run, from place `at` of the run.
  struct Stretch {
    const Range* first;
    std::size_t size;
    std::size_t at;
  };
  // A run's ranges from one place up to another, one after the other.
  struct Cursor {
    const Stretch* stretch;
    const Range* at;
    const Range* stretchEnd;
    std::size_t left;  // ranges, `at` among them

    // Moves on to the next range; false when there is none.
    bool Advance() {
      if (--left == 0) return false;
      if (++at == stretchEnd) {
        ++stretch;
        at = stretch->first;
        stretchEnd = at + stretch->size;
      }
      return true;
    }
  };

  static bool Less(const Range& a, const Range& b) {
    return a.first < b.first || (a.first == b.first && a.last < b.last);
  }

  void Take(const std::vector<Range>* lists, std::size_t count) {
    const Range* previous = nullptr;
    for (std::size_t list = 0; list < count; ++list) {
      const Range* const begin = lists[list].data();
      const Range* const end = begin + lists[list].size();
      const Range* stretch = begin;
      for (const Range* range = begin; range != end; ++range) {
        if (previous == nullptr || Less(*range, *previous)) {
          if (range != stretch) AddStretch(stretch, range);
          if (count_ == kMostRuns) {
            SortAll(lists, count);
            return;
          }
          runStretches_[count_++] = stretches_.size();
          stretch = range;
        }
        previous = range;
      }
      if (stretch != end) AddStretch(stretch, end);
    }
    runStretches_[count_] = stretches_.size();
  }

  void AddStretch(const Range* first, const Range* end) {
    const auto size = static_cast<std::size_t>(end - first);
    stretches_.push_back({first, size, length_[count_ - 1]});
    length_[count_ - 1] += size;
  }

  // Too many runs to merge as they are: one sorted copy of them all.
  void SortAll(const std::vector<Range>* lists, std::size_t count) {
    for (std::size_t list = 0; list < count; ++list)
      sorted_.insert(sorted_.end(), lists[list].begin(), lists[list].end());
    std::sort(sorted_.begin(), sorted_.end(), Less);
    stretches_.assign(1, Stretch{sorted_.data(), sorted_.size(), 0});
    length_ = {};
    length_[0] = sorted_.size();
    count_ = 1;
    runStretches_[0] = 0;
    runStretches_[1] = 1;
  }

  // The stretch that holds place `at` of the run.
  const Stretch& StretchOf(std::size_t run, std::size_t at) const {
    const Stretch* const begin = stretches_.data() + runStretches_[run];
    const Stretch* const end = stretches_.data() + runStretches_[run + 1];
    return *(std::upper_bound(begin, end, at,
                              [](std::size_t place, const Stretch& s) { return place < s.at; }) -
             1);
  }
  const Range& At(std::size_t run, std::size_t at) const {
    const Stretch& stretch = StretchOf(run, at);
    return stretch.first[at - stretch.at];
  }
  Cursor CursorAt(std::size_t run, std::size_t from, std::size_t to) const {
    const Stretch& stretch = StretchOf(run, from);
    const Range* const at = stretch.first + (from - stretch.at);
    return {&stretch, at, stretch.first + stretch.size, to - from};
  }
  // The first place from `from` on whose range starts at `value` or later.
  std::size_t FirstFrom(std::size_t run, std::size_t from, decltype(Range::first) value) const {
    std::size_t low = from;
    std::size_t high = length_[run];
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (At(run, middle).first < value) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  std::vector<Stretch> stretches_;
  // Each run's first stretch, and past the last run's the end of them all.
  std::array<std::size_t, kMostRuns + 1> runStretches_{};
  std::array<std::size_t, kMostRuns> length_{};
  std::size_t count_ = 0;
  std::vector<Range> sorted_;
};

// Replaces blocks with the fewest CIDR blocks, in ascending order, that cover
// exactly the union of ranges (which may overlap, touch, nest, repeat and come
// in any order), and returns the number of addresses in that union (up to 2^32).
// Linear for ranges that are a few ascending runs, as the registries' are;
// otherwise sorts a copy of them, O(n log n).
std::uint64_t MergeIpv4Blocks(const std::vector<Ipv4Range>& ranges, std::vector<CidrBlock>& blocks);

// The same for IPv6; the union of ::/0 counts 2^128.
AddressCount MergeIpv6Blocks(const std::vector<Ipv6Range>& ranges, std::vector<Cidr6Block>& blocks);

}  // namespace zelvan

#endif  // ZELVAN_MERGEBLOCKS_H
