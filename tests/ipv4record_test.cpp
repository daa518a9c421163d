#include "ipv4record.h"

#include <gtest/gtest.h>

#include <limits>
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

TEST(ReadCountTest, ReadsLikeTheCLibrary) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::pair<const char*, std::int32_t> cases[] = {
      {"256", 256},
      {"  \t768", 768},
      {"+1024", 1024},
      {"-5", -5},
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"99999999999999999999", kMax},
      {"-2147483648", kMin},
      {"-99999999999999999999", kMin},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(ReadCount(text), value) << text;
}

}  // namespace
}  // namespace zelvan
