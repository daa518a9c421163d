#include "rangecover.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ipv4record.h"

namespace zelvan {
namespace {

std::vector<std::string> Texts(const RangeCover& cover) {
  std::vector<std::string> texts;
  char address[kMaxIpv4Text];
  for (std::size_t i = 0; i < cover.size; ++i) {
    texts.push_back(std::string(address, FormatIpv4(cover.blocks[i].address, address)) + "/" +
                    std::to_string(cover.blocks[i].prefix));
  }
  return texts;
}

std::uint32_t Address(const char* text) {
  std::uint32_t address = 0;
  EXPECT_TRUE(ParseIpv4(text, address)) << text;
  return address;
}

struct CoverCase {
  const char* start;
  std::uint64_t count;
  std::vector<std::string> blocks;
};

TEST(CoverRangeTest, CoversExactlyTheRangeWithTheFewestBlocks) {
  const CoverCase cases[] = {
      {"1.0.1.0", 256, {"1.0.1.0/24"}},
      {"1.0.0.0", 1, {"1.0.0.0/32"}},
      {"1.0.4.0", 1024, {"1.0.4.0/22"}},
      {"1.0.0.0", 768, {"1.0.0.0/23", "1.0.2.0/24"}},
      {"1.0.0.128", 256, {"1.0.0.128/25", "1.0.1.0/25"}},
      {"10.0.0.3", 6, {"10.0.0.3/32", "10.0.0.4/30", "10.0.0.8/32"}},
      {"10.0.0.1",
       14,
       {"10.0.0.1/32", "10.0.0.2/31", "10.0.0.4/30", "10.0.0.8/30", "10.0.0.12/31",
        "10.0.0.14/32"}},
      {"128.0.0.0", std::uint64_t{1} << 31, {"128.0.0.0/1"}},
      {"255.255.255.255", 1, {"255.255.255.255/32"}},
      {"255.255.255.0", 256, {"255.255.255.0/24"}},
      {"0.0.0.0", std::uint64_t{1} << 32, {"0.0.0.0/0"}},
  };
  for (const CoverCase& c : cases)
    EXPECT_EQ(Texts(CoverRange(Address(c.start), c.count)), c.blocks) << c.start << " " << c.count;
}

TEST(CoverRangeTest, WorstCase_TakesSixtyTwoBlocks) {
  const RangeCover cover = CoverRange(1, 0xFFFFFFFEull);

  ASSERT_EQ(cover.size, 62u);
  EXPECT_EQ(Texts(cover).front(), "0.0.0.1/32");
  EXPECT_EQ(Texts(cover)[31], "128.0.0.0/2");
  EXPECT_EQ(Texts(cover).back(), "255.255.255.254/32");
}

TEST(CoverRangeTest, RandomRanges_AreCoveredByAlignedAscendingAdjacentBlocks) {
  std::mt19937_64 random(20261231);
  for (int round = 0; round < 20000; ++round) {
    const std::uint32_t start = static_cast<std::uint32_t>(random());
    const std::uint64_t room = (std::uint64_t{1} << 32) - start;
    const std::uint64_t count = 1 + random() % std::min<std::uint64_t>(room, 1u << (round % 25));

    const RangeCover cover = CoverRange(start, count);

    std::uint64_t next = start;
    for (std::size_t i = 0; i < cover.size; ++i) {
      const std::uint64_t size = std::uint64_t{1} << (32 - cover.blocks[i].prefix);
      ASSERT_EQ(cover.blocks[i].address, next) << start << "+" << count;
      ASSERT_EQ(next % size, 0u) << "unaligned block in " << start << "+" << count;
      // Two equal blocks side by side that would merge mean the cover is not the smallest.
      if (i > 0 && cover.blocks[i - 1].prefix == cover.blocks[i].prefix) {
        ASSERT_NE((next - size) % (2 * size), 0u) << start << "+" << count;
      }
      next += size;
    }
    ASSERT_EQ(next, start + count);
  }
}

}  // namespace
}  // namespace zelvan
