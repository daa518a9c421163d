#include "mergeblocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ipv4record.h"

namespace zelvan {
namespace {

std::uint32_t Ipv4(const char* text) {
  std::uint32_t address = 0;
  EXPECT_TRUE(ParseIpv4(text, address)) << text;
  return address;
}

Uint128 Ipv6(const char* text) {
  Uint128 address = 0;
  EXPECT_TRUE(ParseIpv6(text, address)) << text;
  return address;
}

std::string Text(const CidrBlock& block) {
  char address[kMaxIpv4Text];
  return std::string(address, FormatIpv4(block.address, address)) + "/" +
         std::to_string(block.prefix);
}

std::string Text(const Cidr6Block& block) {
  char address[kMaxIpv6Text];
  return std::string(address, FormatIpv6(block.address, address)) + "/" +
         std::to_string(block.prefix);
}

template <typename Block>
std::vector<std::string> Texts(const std::vector<Block>& blocks) {
  std::vector<std::string> texts;
  for (const Block& block : blocks)
    texts.push_back(Text(block));
  return texts;
}

std::string Decimal(const AddressCount& count) {
  std::string text;
  count.AppendDecimal(text);
  return text;
}

struct MergeCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> ranges;  // first, last
  std::vector<std::string> blocks;
  const char* addresses;
};

TEST(MergeIpv4BlocksTest, CoversTheUnionWithTheFewestBlocks) {
  const MergeCase cases[] = {
      {"none", {}, {}, "0"},
      {"one", {{"1.0.0.0", "1.0.0.255"}}, {"1.0.0.0/24"}, "256"},
      {"touching into one block",
       {{"1.0.0.0", "1.0.0.255"}, {"1.0.1.0", "1.0.1.255"}},
       {"1.0.0.0/23"},
       "512"},
      {"touching but not aligned",
       {{"1.0.1.0", "1.0.1.255"}, {"1.0.2.0", "1.0.2.255"}},
       {"1.0.1.0/24", "1.0.2.0/24"},
       "512"},
      {"touching unaligned pieces",
       {{"10.0.0.3", "10.0.0.5"}, {"10.0.0.6", "10.0.0.8"}},
       {"10.0.0.3/32", "10.0.0.4/30", "10.0.0.8/32"},
       "6"},
      {"overlapping",
       {{"10.0.0.0", "10.0.0.200"}, {"10.0.0.100", "10.0.0.255"}},
       {"10.0.0.0/24"},
       "256"},
      {"nested",
       {{"10.0.5.0", "10.0.5.255"}, {"10.0.0.0", "10.0.255.255"}, {"10.0.7.1", "10.0.7.1"}},
       {"10.0.0.0/16"},
       "65536"},
      {"distant",
       {{"10.0.2.0", "10.0.2.255"}, {"10.0.0.0", "10.0.0.255"}},
       {"10.0.0.0/24", "10.0.2.0/24"},
       "512"},
      {"one address apart",
       {{"10.0.0.0", "10.0.0.126"}, {"10.0.0.128", "10.0.0.255"}},
       {"10.0.0.0/26", "10.0.0.64/27", "10.0.0.96/28", "10.0.0.112/29", "10.0.0.120/30",
        "10.0.0.124/31", "10.0.0.126/32", "10.0.0.128/25"},
       "255"},
      {"duplicates",
       {{"1.2.3.0", "1.2.3.255"}, {"1.2.3.0", "1.2.3.255"}, {"1.2.3.0", "1.2.3.255"}},
       {"1.2.3.0/24"},
       "256"},
      {"same start, different ends",
       {{"1.2.3.0", "1.2.3.255"}, {"1.2.3.0", "1.2.3.9"}, {"1.2.3.0", "1.2.4.255"}},
       {"1.2.3.0/24", "1.2.4.0/24"},
       "512"},
      {"a chain, each ending inside the next",
       {{"1.0.0.21", "1.0.0.21"},
        {"1.0.0.8", "1.0.0.20"},
        {"1.0.0.5", "1.0.0.5"},
        {"1.0.0.0", "1.0.0.10"}},
       {"1.0.0.0/28", "1.0.0.16/30", "1.0.0.20/31"},
       "22"},
      {"whole space", {{"0.0.0.0", "255.255.255.255"}}, {"0.0.0.0/0"}, "4294967296"},
      {"whole space from halves",
       {{"128.0.0.0", "255.255.255.255"}, {"0.0.0.0", "127.255.255.255"}},
       {"0.0.0.0/0"},
       "4294967296"},
      {"whole space over others",
       {{"1.2.3.4", "1.2.3.4"}, {"0.0.0.0", "255.255.255.255"}, {"255.0.0.0", "255.255.255.255"}},
       {"0.0.0.0/0"},
       "4294967296"},
      {"top addresses",
       {{"255.255.255.255", "255.255.255.255"}, {"255.255.255.254", "255.255.255.254"}},
       {"255.255.255.254/31"},
       "2"},
      {"top and bottom",
       {{"255.255.255.0", "255.255.255.255"}, {"0.0.0.0", "0.0.0.0"}},
       {"0.0.0.0/32", "255.255.255.0/24"},
       "257"},
  };
  for (const MergeCase& c : cases) {
    std::vector<Ipv4Range> ranges;
    for (const auto& [first, last] : c.ranges)
      ranges.push_back(Ipv4Range{Ipv4(first), Ipv4(last)});
    std::vector<CidrBlock> blocks = {{Ipv4("9.9.9.9"), 32}};  // replaced, not kept

    const std::uint64_t addresses = MergeIpv4Blocks(ranges, blocks);

    EXPECT_EQ(Texts(blocks), c.blocks) << c.name;
    EXPECT_EQ(std::to_string(addresses), c.addresses) << c.name;
  }
}

TEST(MergeIpv6BlocksTest, CoversTheUnionWithTheFewestBlocks) {
  const char* const kTop = "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
  const MergeCase cases[] = {
      {"none", {}, {}, "0"},
      {"one",
       {{"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"}},
       {"2001:db8::/32"},
       "79228162514264337593543950336"},
      {"touching into one block",
       {{"2001:db9::", "2001:db9:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"}},
       {"2001:db8::/31"},
       "158456325028528675187087900672"},
      {"touching but not aligned",
       {{"2001:db9::", "2001:db9:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"2001:dba::", "2001:dba:ffff:ffff:ffff:ffff:ffff:ffff"}},
       {"2001:db9::/32", "2001:dba::/32"},
       "158456325028528675187087900672"},
      {"overlapping",
       {{"2a00::", "2a00::ffff"}, {"2a00::8000", "2a00::1:ffff"}},
       {"2a00::/111"},
       "131072"},
      {"nested",
       {{"2a00:1:2::", "2a00:1:2::ff"},
        {"2a00::", "2a00:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"2a00:5::", "2a00:5:0:0:ffff:ffff:ffff:ffff"}},
       {"2a00::/16"},
       "5192296858534827628530496329220096"},
      {"distant",
       {{"2c0f:f000::", "2c0f:f000:0:ffff:ffff:ffff:ffff:ffff"},
        {"2001:200::", "2001:200:ffff:ffff:ffff:ffff:ffff:ffff"}},
       {"2001:200::/32", "2c0f:f000::/48"},
       "79229371440083952222718656512"},
      {"one address apart",
       {{"::", "::6"}, {"::8", "::f"}},
       {"::/126", "::4/127", "::6/128", "::8/125"},
       "15"},
      {"duplicates",
       {{"2001:db8::", "2001:db8::ff"}, {"2001:db8::", "2001:db8::ff"}},
       {"2001:db8::/120"},
       "256"},
      {"whole space", {{"::", kTop}}, {"::/0"}, "340282366920938463463374607431768211456"},
      {"whole space from halves",
       {{"8000::", kTop}, {"::", "7fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}},
       {"::/0"},
       "340282366920938463463374607431768211456"},
      {"whole space over others",
       {{"ffff::", kTop}, {"::", kTop}, {"::1", "::1"}, {kTop, kTop}},
       {"::/0"},
       "340282366920938463463374607431768211456"},
      {"top addresses",
       {{kTop, kTop},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"}},
       {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127"},
       "2"},
      {"top and bottom",
       {{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00", kTop}, {"::", "::"}},
       {"::/128", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00/120"},
       "257"},
  };
  for (const MergeCase& c : cases) {
    std::vector<Ipv6Range> ranges;
    for (const auto& [first, last] : c.ranges)
      ranges.push_back(Ipv6Range{Ipv6(first), Ipv6(last)});
    std::vector<Cidr6Block> blocks = {{Ipv6("2001:db8::"), 32}};  // replaced, not kept

    const AddressCount addresses = MergeIpv6Blocks(ranges, blocks);

    EXPECT_EQ(Texts(blocks), c.blocks) << c.name;
    EXPECT_EQ(Decimal(addresses), c.addresses) << c.name;
  }
}

// Brute force over a small universe of `size` addresses (a power of two at an
// aligned base): mark every address of every range, then take from each marked
// address the largest aligned block of marked addresses. Gives (offset, bits).
std::vector<std::pair<std::uint32_t, int>> BruteForce(
    std::uint32_t size, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
    std::uint64_t& addresses) {
  std::vector<int> starts(size + 1, 0);
  for (const auto& [first, last] : ranges) {
    ++starts[first];
    --starts[last + 1];
  }
  std::vector<std::uint32_t> marked(size + 1, 0);  // marked[i]: marked addresses below i
  int depth = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    depth += starts[i];
    marked[i + 1] = marked[i] + (depth > 0 ? 1 : 0);
  }
  addresses = marked[size];
  std::vector<std::pair<std::uint32_t, int>> blocks;
  for (std::uint32_t i = 0; i < size;) {
    if (marked[i + 1] == marked[i]) {
      ++i;
      continue;
    }
    int bits = 0;
    while (i % (2u << bits) == 0 && i + (2u << bits) <= size &&
           marked[i + (2u << bits)] - marked[i] == (2u << bits))
      ++bits;
    blocks.emplace_back(i, bits);
    i += 1u << bits;
  }
  return blocks;
}

// Ranges inside the universe: short ones, long ones, some at its very ends, and
// some that start right after the one before.
std::vector<std::pair<std::uint32_t, std::uint32_t>> RandomRanges(std::mt19937_64& random,
                                                                  std::uint32_t size) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  const int count = static_cast<int>(random() % 40);
  for (int i = 0; i < count; ++i) {
    std::uint32_t first = static_cast<std::uint32_t>(random() % size);
    if (random() % 8 == 0) first = 0;
    if (!ranges.empty() && random() % 4 == 0) first = std::min(size - 1, ranges.back().second + 1);
    const std::uint32_t limit = random() % 4 == 0 ? size : 1u << (random() % 9);
    std::uint32_t length = static_cast<std::uint32_t>(random() % limit);
    if (random() % 8 == 0) length = size;
    const std::uint32_t last = std::min(size - 1, first + length);
    ranges.emplace_back(first, last);
    if (random() % 6 == 0) ranges.push_back(ranges[random() % ranges.size()]);
  }
  // Half the time as the registries give them: a few parts, each ascending.
  if (random() % 2 == 0) {
    const std::size_t parts = 1 + random() % 5;
    for (std::size_t part = 0; part < parts; ++part) {
      const auto at = [&](std::size_t p) {
        return ranges.begin() + static_cast<std::ptrdiff_t>(ranges.size() * p / parts);
      };
      std::sort(at(part), at(part + 1));
    }
  }
  return ranges;
}

TEST(MergeIpv4BlocksTest, RandomRanges_EqualTheBruteForceCover) {
  std::mt19937_64 random(20261229);
  constexpr std::uint32_t kSize = 1u << 16;
  for (const char* baseText : {"0.0.0.0", "10.1.0.0", "255.255.0.0"}) {
    const std::uint32_t base = Ipv4(baseText);
    for (int round = 0; round < 300; ++round) {
      const auto offsets = RandomRanges(random, kSize);
      std::vector<Ipv4Range> ranges;
      for (const auto& [first, last] : offsets)
        ranges.push_back(Ipv4Range{base + first, base + last});
      std::vector<CidrBlock> blocks;

      const std::uint64_t addresses = MergeIpv4Blocks(ranges, blocks);

      std::uint64_t expectedAddresses = 0;
      std::vector<std::string> expected;
      for (const auto& [offset, bits] : BruteForce(kSize, offsets, expectedAddresses))
        expected.push_back(Text(CidrBlock{base + offset, 32 - bits}));
      ASSERT_EQ(Texts(blocks), expected) << baseText << " round " << round;
      ASSERT_EQ(addresses, expectedAddresses) << baseText << " round " << round;
    }
  }
}

TEST(MergeIpv6BlocksTest, RandomRanges_EqualTheBruteForceCover) {
  std::mt19937_64 random(20261228);
  constexpr std::uint32_t kSize = 1u << 12;
  for (const char* baseText : {"::", "2001:db8::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:f000"}) {
    const Uint128 base = Ipv6(baseText);
    for (int round = 0; round < 1000; ++round) {
      const auto offsets = RandomRanges(random, kSize);
      std::vector<Ipv6Range> ranges;
      for (const auto& [first, last] : offsets)
        ranges.push_back(Ipv6Range{base + first, base + last});
      std::vector<Cidr6Block> blocks;

      const AddressCount addresses = MergeIpv6Blocks(ranges, blocks);

      std::uint64_t expectedAddresses = 0;
      std::vector<std::string> expected;
      for (const auto& [offset, bits] : BruteForce(kSize, offsets, expectedAddresses))
        expected.push_back(Text(Cidr6Block{base + offset, 128 - bits}));
      ASSERT_EQ(Texts(blocks), expected) << baseText << " round " << round;
      ASSERT_EQ(Decimal(addresses), std::to_string(expectedAddresses))
          << baseText << " round " << round;
    }
  }
}

// The merged runs of the ranges, given in one list after the other, slice by
// slice, when cut into at most `most`.
template <typename Range>
std::vector<std::pair<decltype(Range::first), decltype(Range::last)>> SlicedRuns(
    const std::vector<std::vector<Range>>& lists, std::size_t most, std::size_t* slices = nullptr) {
  const AscendingRuns<Range> runs(lists);
  const auto cuts = runs.Slices(most, 1);
  std::vector<std::pair<decltype(Range::first), decltype(Range::last)>> merged;
  for (std::size_t slice = 0; slice + 1 < cuts.size(); ++slice)
    runs.ForEachMergedRun(cuts[slice], cuts[slice + 1],
                          [&](auto first, auto last) { merged.emplace_back(first, last); });
  if (slices != nullptr) *slices = cuts.empty() ? 0 : cuts.size() - 1;
  return merged;
}

// The ranges in lists of random lengths, some empty, one after the other, as
// the pieces of files give them.
template <typename Range>
std::vector<std::vector<Range>> RandomLists(std::mt19937_64& random,
                                            const std::vector<Range>& ranges) {
  std::vector<std::vector<Range>> lists(1);
  for (const Range& range : ranges) {
    while (random() % 8 == 0)
      lists.emplace_back();
    lists.back().push_back(range);
  }
  return lists;
}

TEST(AscendingRunsTest, Slices_HoldTheRunsOfTheWhole_NoneCrossingACut) {
  std::mt19937_64 random(20261231);
  std::size_t cut = 0;
  for (int round = 0; round < 2000; ++round) {
    const auto offsets = RandomRanges(random, 1u << 12);
    std::vector<Ipv4Range> ranges4;
    std::vector<Ipv6Range> ranges6;
    for (const auto& [first, last] : offsets) {
      ranges4.push_back(Ipv4Range{first, last});
      // At the top of the space, where an end can be the last address.
      ranges6.push_back(Ipv6Range{~Uint128{0} - 4095 + first, ~Uint128{0} - 4095 + last});
    }
    const auto whole4 = SlicedRuns<Ipv4Range>({ranges4}, 1);
    const auto whole6 = SlicedRuns<Ipv6Range>({ranges6}, 1);
    // Across lists, a run goes on where the one before left off.
    const auto lists4 = RandomLists(random, ranges4);
    const auto lists6 = RandomLists(random, ranges6);
    ASSERT_EQ(SlicedRuns(lists4, 1), whole4) << "round " << round;
    for (std::size_t most = 2; most <= 8; ++most) {
      std::size_t slices = 0;
      ASSERT_EQ(SlicedRuns<Ipv4Range>({ranges4}, most, &slices), whole4)
          << "round " << round << ", " << most;
      ASSERT_LE(slices, most);
      cut += slices > 1 ? 1 : 0;
      ASSERT_EQ(SlicedRuns(lists4, most), whole4) << "round " << round << ", " << most;
      ASSERT_EQ(SlicedRuns(lists6, most), whole6) << "round " << round << ", " << most;
    }
  }
  // The cuts were made, not all refused.
  EXPECT_GT(cut, 1000u);
}

// The runs are found as the registries give them, whatever lists hold them:
// a list's end does not end a run, and a range below the one before starts one.
TEST(AscendingRunsTest, Runs_GoOnAcrossLists) {
  const auto range = [](std::uint32_t first) { return Ipv4Range{first, first}; };
  struct Case {
    const char* name;
    std::vector<std::vector<Ipv4Range>> lists;
    std::size_t runs;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"empty lists", {{}, {}}, 0},
      {"one run over three lists", {{range(1), range(2)}, {}, {range(3)}, {range(3), range(9)}}, 1},
      {"a run that starts a list", {{range(5), range(6)}, {range(1), range(2)}}, 2},
      {"a run that starts inside a list", {{range(5)}, {range(6), range(1), range(2)}}, 2},
  };
  for (const Case& c : cases) {
    const AscendingRuns<Ipv4Range> runs(c.lists);
    EXPECT_EQ(runs.size(), c.runs) << c.name;
    std::size_t all = 0;
    for (const auto& list : c.lists)
      all += list.size();
    EXPECT_EQ(runs.ranges(), all) << c.name;
  }
  // More runs than are merged as they are: one sorted run.
  std::vector<std::vector<Ipv4Range>> descending(1);
  for (std::uint32_t first = 40; first > 0; --first)
    descending.push_back({range(first * 2)});
  const AscendingRuns<Ipv4Range> sorted(descending);
  EXPECT_EQ(sorted.size(), 1u);
  std::vector<std::uint32_t> merged;
  sorted.ForEachMergedRun(sorted.Begins(), sorted.Ends(),
                          [&](std::uint32_t first, std::uint32_t) { merged.push_back(first); });
  ASSERT_EQ(merged.size(), 40u);
  EXPECT_TRUE(std::is_sorted(merged.begin(), merged.end()));
}

}  // namespace
}  // namespace zelvan
