#include "rangecover6.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zelvan {
namespace {

Uint128 Address(const char* text) {
  Uint128 address = 0;
  EXPECT_TRUE(ParseIpv6(text, address)) << text;
  return address;
}

std::vector<std::string> Texts(const std::vector<Cidr6Block>& blocks) {
  std::vector<std::string> texts;
  char address[kMaxIpv6Text];
  for (const Cidr6Block& block : blocks)
    texts.push_back(std::string(address, FormatIpv6(block.address, address)) + "/" +
                    std::to_string(block.prefix));
  return texts;
}

std::vector<std::string> Cover(Uint128 first, Uint128 last) {
  std::vector<Cidr6Block> blocks;
  CoverRange6(first, last, blocks);
  return Texts(blocks);
}

TEST(CoverRange6Test, CoversExactlyTheRangeWithTheFewestBlocks) {
  struct Case {
    const char* first;
    const char* last;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {"::/0"}},
      {"::", "::", {"::/128"}},
      {"::1", "::1", {"::1/128"}},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
       {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00",
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
       {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00/120"}},
      {"8000::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {"8000::/1"}},
      {"::", "7fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {"::/1"}},
      {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", {"2001:db8::/32"}},
      {"2001:db8::", "2001:db8:1::", {"2001:db8::/48", "2001:db8:1::/128"}},
      {"2001:db8::", "2001:db9:ffff:ffff:ffff:ffff:ffff:ffff", {"2001:db8::/31"}},
      {"2001:db9::", "2001:dba:ffff:ffff:ffff:ffff:ffff:ffff", {"2001:db9::/32", "2001:dba::/32"}},
      {"::3", "::8", {"::3/128", "::4/126", "::8/128"}},
      {"::ffff:0:0", "::ffff:ffff:ffff", {"::ffff:0:0/96"}},
      {"2001:db8:0:0:8000::",
       "2001:db8:0:1:7fff:ffff:ffff:ffff",
       {"2001:db8:0:0:8000::/65", "2001:db8:0:1::/65"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cover(Address(c.first), Address(c.last)), c.blocks) << c.first << " " << c.last;
}

TEST(CoverRange6Test, WorstCase_TakesTwoHundredFiftyFourBlocks) {
  const std::vector<std::string> texts = Cover(1, ~Uint128{0} - 1);

  ASSERT_EQ(texts.size(), kMaxCover6Blocks);
  EXPECT_EQ(texts.front(), "::1/128");
  EXPECT_EQ(texts[126], "4000::/2");
  EXPECT_EQ(texts[127], "8000::/2");
  EXPECT_EQ(texts.back(), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128");
}

TEST(CoverRange6Test, AppendsAfterTheBlocksAlreadyThere) {
  std::vector<Cidr6Block> blocks = {{Address("2001:db8::"), 32}};
  CoverRange6(Address("::3"), Address("::4"), blocks);
  EXPECT_EQ(Texts(blocks), (std::vector<std::string>{"2001:db8::/32", "::3/128", "::4/128"}));
}

TEST(CoverRange6Test, RandomRanges_AreCoveredByAlignedAscendingAdjacentBlocks) {
  std::mt19937_64 random(20261230);
  const Uint128 top = ~Uint128{0};
  for (int round = 0; round < 20000; ++round) {
    const Uint128 word = (Uint128{random()} << 64) | random();
    // Starts and spans of every magnitude, and ranges that end at the top address.
    const Uint128 first = word >> (random() % 128);
    const int spanBits = round % 129;
    Uint128 span = spanBits == 0 ? 0 : ((Uint128{random()} << 64) | random()) >> (128 - spanBits);
    if (span > top - first || round % 10 == 0) span = top - first;
    const Uint128 last = first + span;

    std::vector<Cidr6Block> blocks;
    CoverRange6(first, last, blocks);

    ASSERT_FALSE(blocks.empty());
    ASSERT_LE(blocks.size(), kMaxCover6Blocks);
    Uint128 next = first;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const int prefix = blocks[i].prefix;
      ASSERT_TRUE(prefix >= 0 && prefix <= 128);
      const Uint128 blockSpan = prefix == 0 ? top : (Uint128{1} << (128 - prefix)) - 1;
      ASSERT_TRUE(blocks[i].address == next) << round;
      ASSERT_TRUE(IsIpv6Block(next, prefix)) << "unaligned block in round " << round;
      // Two equal blocks side by side that would merge mean the cover is not the smallest.
      if (i > 0 && blocks[i - 1].prefix == prefix) {
        ASSERT_TRUE(!IsIpv6Block(blocks[i - 1].address, prefix - 1)) << round;
      }
      if (i + 1 < blocks.size()) {
        ASSERT_TRUE(blockSpan < last - next) << round;
      } else {
        ASSERT_TRUE(blockSpan == last - next) << round;
      }
      next += blockSpan + 1;
    }
  }
}

}  // namespace
}  // namespace zelvan
