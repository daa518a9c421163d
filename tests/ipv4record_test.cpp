#include "ipv4record.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace zelvan {
namespace {

TEST(ParseIpv4Test, AcceptsOnlyPlainDottedQuads) {
  struct Case {
    const char* text;
    bool valid;
    std::uint32_t address;
  };
  const Case cases[] = {
      {"1.0.1.0", true, 0x01000100},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"192.168.10.200", true, 0xC0A80AC8},
      {"256.0.0.0", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1.2.3.", false, 0},
      {".1.2.3", false, 0},
      {"1..2.3", false, 0},
      {"01.2.3.4", false, 0},
      {"1.2.3.4 ", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4/24", false, 0},
      {"1.2.3.1000", false, 0},
      {"+1.2.3.4", false, 0},
      {"2001:db8::", false, 0},
      {"", false, 0},
      {"a.b.c.d", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t address = 7;
    EXPECT_EQ(ParseIpv4(c.text, address), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(address, c.address) << c.text;
    }
  }
}

TEST(FormatIpv4Test, WritesDottedQuads) {
  char text[kMaxIpv4Text];
  for (const char* address : {"0.0.0.0", "1.0.1.0", "10.20.100.255", "255.255.255.255"}) {
    std::uint32_t value = 0;
    ASSERT_TRUE(ParseIpv4(address, value));
    EXPECT_EQ(std::string(text, FormatIpv4(value, text)), address);
  }
}

// Every octet in every place, beside octets of each length, within the room
// the text is given.
TEST(FormatIpv4Test, EveryOctetInEveryPlace_IsItsDecimal) {
  for (int place = 0; place < 4; ++place) {
    for (const unsigned others : {0u, 7u, 42u, 255u}) {
      for (unsigned octet = 0; octet < 256; ++octet) {
        std::uint32_t address = 0;
        std::string expected;
        for (int at = 0; at < 4; ++at) {
          const unsigned value = at == place ? octet : others;
          address = address << 8 | value;
          expected += (at > 0 ? "." : "") + std::to_string(value);
        }
        const auto text = std::make_unique<char[]>(kMaxIpv4Text);
        ASSERT_EQ(std::string(text.get(), FormatIpv4(address, text.get())), expected);
      }
    }
  }
}

TEST(ReadCountTest, ReadsPlainDecimalOfAnyLengthWithoutWrapping) {
  constexpr std::uint64_t kTooLarge = kIpv4Space + 1;
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"256", 256},
      {"0", 0},
      {"0768", 768},
      {"2147483647", 2147483647},
      {"2147483648", 2147483648},
      {"4294967296", kIpv4Space},
      {"4294967297", kTooLarge},
      // Wraps to 256 modulo 2^64 if read without care.
      {"18446744073709551872", kTooLarge},
      {"99999999999999999999999999999999", kTooLarge},
  };
  for (const auto& [text, value] : counts) {
    std::uint64_t count = 1;
    EXPECT_TRUE(ReadCount(text, count)) << text;
    EXPECT_EQ(count, value) << text;
  }
  for (const char* text : {"", "1e3", "256abc", "+256", "-5", "2 56", " 256", "256 ", "0x100"}) {
    std::uint64_t count = 7;
    EXPECT_FALSE(ReadCount(text, count)) << text;
    EXPECT_EQ(count, 7u) << text;
  }
}

TEST(ReadIpv4RangeTest, AcceptsOnlyRangesInsideTheAddressSpace) {
  struct Case {
    const char* start;
    const char* value;
    bool valid;
  };
  const Case cases[] = {
      {"1.0.1.0", "256", true},          {"0.0.0.0", "4294967296", true},
      {"128.0.0.0", "2147483648", true}, {"255.255.255.255", "1", true},
      {"255.255.255.255", "2", false},   {"1.0.0.0", "4294967296", false},
      {"0.0.0.1", "4294967296", false},  {"1.0.0.0", "18446744073709551872", false},
      {"1.0.0.0", "0", false},           {"1.0.0.0", "1e3", false},
      {"1.0.0", "256", false},
  };
  for (const Case& c : cases) {
    Ipv4Range range;
    EXPECT_EQ(ReadIpv4Range(c.start, c.value, range), c.valid) << c.start << " " << c.value;
  }
}

}  // namespace
}  // namespace zelvan
