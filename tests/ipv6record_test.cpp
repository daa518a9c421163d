#include "ipv6record.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace zelvan {
namespace {

using Groups = std::array<unsigned, 8>;

Uint128 FromGroups(const Groups& groups) {
  Uint128 address = 0;
  for (unsigned group : groups)
    address = (address << 16) | group;
  return address;
}

std::string Hex(Uint128 address) {
  std::string text;
  for (int shift = 112; shift >= 0; shift -= 16) {
    char group[8];
    std::snprintf(group, sizeof group, "%04x", static_cast<unsigned>(address >> shift) & 0xFFFFu);
    text += group;
    if (shift > 0) text += ' ';
  }
  return text;
}

std::string Format(Uint128 address) {
  char text[kMaxIpv6Text];
  return std::string(text, FormatIpv6(address, text));
}

Uint128 FromSystem(const unsigned char (&bytes)[16]) {
  Uint128 address = 0;
  for (unsigned char byte : bytes)
    address = (address << 8) | byte;
  return address;
}

TEST(ParseIpv6Test, AcceptsTheTextForms) {
  struct Case {
    const char* text;
    Groups groups;
  };
  const Case cases[] = {
      {"::", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"::1", {0, 0, 0, 0, 0, 0, 0, 1}},
      {"1::", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"2001:db8::1", {0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}},
      {"2001:DB8::AbCd", {0x2001, 0xdb8, 0, 0, 0, 0, 0, 0xabcd}},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", {0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}},
      {"0001:002:03:4::", {1, 2, 3, 4, 0, 0, 0, 0}},
      {"0:0:0:0:0:0:0:0", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"FFFF:ffff:FFFF:ffff:FFFF:ffff:FFFF:ffff",
       {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}},
      {"1:2:3:4:5:6:7::", {1, 2, 3, 4, 5, 6, 7, 0}},
      {"::2:3:4:5:6:7:8", {0, 2, 3, 4, 5, 6, 7, 8}},
      {"1:2:3::5:6:7:8", {1, 2, 3, 0, 5, 6, 7, 8}},
      {"::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}},
      {"::FFFF:255.255.255.255", {0, 0, 0, 0, 0, 0xffff, 0xffff, 0xffff}},
      {"64:ff9b::1.2.3.4", {0x64, 0xff9b, 0, 0, 0, 0, 0x0102, 0x0304}},
      {"::1.2.3.4", {0, 0, 0, 0, 0, 0, 0x0102, 0x0304}},
      {"::0.0.0.0", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1:2:3:4:5:6:10.0.0.1", {1, 2, 3, 4, 5, 6, 0x0a00, 0x0001}},
      {"1::6:192.168.0.1", {1, 0, 0, 0, 0, 6, 0xc0a8, 0x0001}},
      {"1:2:3:4:5::1.2.3.4", {1, 2, 3, 4, 5, 0, 0x0102, 0x0304}},
  };
  for (const Case& c : cases) {
    Uint128 address = 7;
    ASSERT_TRUE(ParseIpv6(c.text, address)) << c.text;
    EXPECT_EQ(Hex(address), Hex(FromGroups(c.groups))) << c.text;
  }
}

TEST(ParseIpv6Test, RejectsEverythingElse) {
  const char* const cases[] = {
      "",
      ":",
      ":::",
      "1:::2",
      "::1::",
      "1::2::3",
      ":1:2:3:4:5:6:7",
      ":1::",
      "1:2:3:4:5:6:7:",
      "1::2:",
      "1:2:3:4:5:6:7:8:",
      "12345::",
      "::12345",
      "00000::",
      "1:2:3:4:5:6:7",
      "1:2:3:4:5:6:7:8:9",
      "1:2:3:4:5:6:7:8::",
      "::1:2:3:4:5:6:7:8",
      "1::2:3:4:5:6:7:8",
      "fe80::1%eth0",
      "fe80::1%1",
      "[::1]",
      " ::1",
      "::1 ",
      "1:: 2",
      "::1\n",
      "2001:db8::/32",
      "2001:db8::1/128",
      "g::",
      "-1::",
      "+1::",
      "0x1::",
      "1.2.3.4",
      "1.2.3.4::",
      "::1.2.3.4:5",
      "::1.2.3",
      "::1.2.3.4.5",
      "::ffff:01.2.3.4",
      "::ffff:1.2.3.04",
      "::ffff:256.1.1.1",
      "::ffff:1.2.3.",
      "::ffff:1..3.4",
      "::ffff:a.b.c.d",
      "::1234.1.1.1",
      "1:2:3:4:5:6:7:1.2.3.4",
      "1:2:3:4:5:6:7:8:1.2.3.4",
      "1::2:3:4:5:6:1.2.3.4",
      "::1.2.3.4::",
  };
  for (const char* text : cases) {
    Uint128 address = 7;
    EXPECT_FALSE(ParseIpv6(text, address)) << '"' << text << '"';
    EXPECT_EQ(Hex(address), Hex(7)) << "changed on a failed parse: " << text;
  }
  Uint128 address = 7;
  EXPECT_FALSE(ParseIpv6(std::string_view("::1\0", 4), address)) << "embedded NUL";
}

// Every run of zero groups, at every place and of every length, written with
// "::"; the canonical text is the same text when the run is two groups or more.
TEST(ParseIpv6Test, EveryDoubleColonPosition_ParsesAndPrintsBack) {
  const Groups values = {0x1, 0x23, 0x456, 0x789a, 0xbc, 0xdef0, 0x1234, 0xf};
  for (int start = 0; start < 8; ++start) {
    for (int length = 1; start + length <= 8; ++length) {
      Groups groups = values;
      std::string text;
      for (int g = 0; g < 8; ++g) {
        if (g >= start && g < start + length) {
          groups[g] = 0;
          if (g == start) text += "::";
          continue;
        }
        if (!text.empty() && text.back() != ':') text += ':';
        char group[8];
        std::snprintf(group, sizeof group, "%x", groups[g]);
        text += group;
      }
      Uint128 address = 0;
      ASSERT_TRUE(ParseIpv6(text, address)) << text;
      EXPECT_EQ(Hex(address), Hex(FromGroups(groups))) << text;
      if (length >= 2) {
        EXPECT_EQ(Format(address), text);
      } else {
        EXPECT_EQ(Format(address).find("::"), std::string::npos) << text;
      }
    }
  }
}

TEST(FormatIpv6Test, WritesTheCanonicalForm) {
  struct Case {
    Groups groups;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {{0xabcd, 0xef01, 0x2345, 0x6789, 0xabcd, 0xef01, 0x2345, 0x6789},
       "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
      {{0x2001, 0xdb8, 0, 0, 0, 0, 2, 1}, "2001:db8::2:1"},
      {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},
      {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},
      {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {{0, 0, 1, 0, 0, 1, 0, 0}, "::1:0:0:1:0:0"},
      {{0, 0, 1, 0, 0, 0, 0, 0}, "0:0:1::"},
      {{1, 0, 1, 0, 1, 0, 1, 0}, "1:0:1:0:1:0:1:0"},
      {{0, 1, 2, 3, 4, 5, 6, 7}, "0:1:2:3:4:5:6:7"},
      {{1, 2, 3, 4, 5, 6, 7, 0}, "1:2:3:4:5:6:7:0"},
      {{0xa, 0xb, 0xc, 0xd, 0xe, 0xf, 0, 0}, "a:b:c:d:e:f::"},
      {{0x2001, 0xdb8, 0x10, 0x100, 0x1000, 0, 0, 0}, "2001:db8:10:100:1000::"},
      {{0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}, "::ffff:102:304"},
      {{0, 0, 0, 0, 0, 0, 0x0102, 0x0304}, "::102:304"},
      {{0x64, 0xff9b, 0, 0, 0, 0, 0x0102, 0x0304}, "64:ff9b::102:304"},
      {{0xfe80, 0, 0, 0, 0x0202, 0xb3ff, 0xfe1e, 0x8329}, "fe80::202:b3ff:fe1e:8329"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(FromGroups(c.groups)), c.text);
}

Uint128 RandomAddress(std::mt19937_64& random) {
  Groups groups;
  for (unsigned& group : groups) {
    switch (random() % 5) {
      case 0:
      case 1:
        group = 0;
        break;
      case 2:
        group = static_cast<unsigned>(random() % 16);
        break;
      case 3:
        group = static_cast<unsigned>(random() % 4096);
        break;
      default:
        group = static_cast<unsigned>(random() % 65536);
    }
  }
  const int start = static_cast<int>(random() % 8);
  const int length = static_cast<int>(random() % (9 - start));
  for (int g = start; g < start + length; ++g)
    groups[g] = 0;
  return FromGroups(groups);
}

// The system's own converter prints the same text except where it chooses a
// dotted IPv4 tail, and reads back the same address.
TEST(FormatIpv6Test, RandomAddresses_RoundTripAndMatchTheSystem) {
  std::mt19937_64 random(20260101);
  for (int round = 0; round < 100000; ++round) {
    const Uint128 address = RandomAddress(random);
    const std::string text = Format(address);
    ASSERT_LE(text.size(), kMaxIpv6Text);

    Uint128 parsed = 0;
    ASSERT_TRUE(ParseIpv6(text, parsed)) << text;
    ASSERT_EQ(Hex(parsed), Hex(address)) << text;
    ASSERT_EQ(Format(parsed), text);

    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
      bytes[i] = static_cast<unsigned char>(address >> (8 * (15 - i)));
    char system[INET6_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(AF_INET6, bytes, system, sizeof system), nullptr);
    if (std::string(system).find('.') == std::string::npos) {
      ASSERT_EQ(text, system) << Hex(address);
    }
    unsigned char back[16];
    ASSERT_EQ(inet_pton(AF_INET6, text.c_str(), back), 1) << text;
    ASSERT_EQ(Hex(FromSystem(back)), Hex(address)) << text;
  }
}

// Random texts from the characters of IPv6 text: accepted exactly when the
// system's parser accepts them, with the same address.
TEST(ParseIpv6Test, RandomTexts_AgreeWithTheSystem) {
  std::mt19937_64 random(20260102);
  const std::string alphabet = "0123456789abcdefABCDEF:::::...";
  int accepted = 0;
  for (int round = 0; round < 300000; ++round) {
    std::string text;
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i)
      text += alphabet[random() % alphabet.size()];
    if (round % 3 == 0) text = Format(RandomAddress(random));
    if (round % 3 == 0 && !text.empty()) text[random() % text.size()] = alphabet[random() % 30];

    Uint128 address = 0;
    const bool ours = ParseIpv6(text, address);
    unsigned char bytes[16];
    const bool system = inet_pton(AF_INET6, text.c_str(), bytes) == 1;
    ASSERT_EQ(ours, system) << '"' << text << '"';
    if (ours) {
      ASSERT_EQ(Hex(address), Hex(FromSystem(bytes))) << text;
      ++accepted;
    }
  }
  EXPECT_GT(accepted, 10000);
}

TEST(ReadPrefixLengthTest, AcceptsOnlyPlainDecimalUpTo128) {
  struct Case {
    const char* text;
    bool valid;
    int prefix;
  };
  const Case cases[] = {
      {"0", true, 0},    {"1", true, 1},     {"19", true, 19},         {"48", true, 48},
      {"64", true, 64},  {"99", true, 99},   {"100", true, 100},       {"128", true, 128},
      {"129", false, 0}, {"200", false, 0},  {"1000", false, 0},       {"", false, 0},
      {"064", false, 0}, {"00", false, 0},   {"0128", false, 0},       {"+64", false, 0},
      {"-1", false, 0},  {"-0", false, 0},   {" 64", false, 0},        {"64 ", false, 0},
      {"6 4", false, 0}, {"64\n", false, 0}, {"0x40", false, 0},       {"/64", false, 0},
      {"6a", false, 0},  {"1e2", false, 0},  {"4294967360", false, 0},
  };
  for (const Case& c : cases) {
    int prefix = -7;
    EXPECT_EQ(ReadPrefixLength(c.text, prefix), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(prefix, c.valid ? c.prefix : -7) << '"' << c.text << '"';
  }
}

TEST(IsIpv6BlockTest, RejectsHostBitsPastThePrefix) {
  const Uint128 top = Uint128{1} << 127;
  const Uint128 ones = ~Uint128{0};
  const Uint128 db8 = FromGroups({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0});
  struct Case {
    Uint128 address;
    int prefix;
    bool valid;
  };
  const Case cases[] = {
      {0, 0, true},
      {1, 0, false},
      {top, 0, false},
      {top, 1, true},
      {top | (top >> 1), 1, false},
      {db8, 32, true},
      {db8, 29, true},
      {db8, 28, false},  // 0db8 ends in binary 1000: the /29 bit is set
      {db8 | 1, 127, false},
      {db8 | 1, 128, true},
      {db8 | (Uint128{1} << 64), 64, true},
      {db8 | (Uint128{1} << 63), 64, false},
      {ones, 128, true},
      {ones, 127, false},
      {ones << 1, 127, true},
      {0, 129, false},
      {0, -1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsIpv6Block(c.address, c.prefix), c.valid) << Hex(c.address) << "/" << c.prefix;
}

std::string Decimal(const AddressCount& count) {
  std::string text = "=";
  count.AppendDecimal(text);
  char digits[kMaxAddressCountText];
  EXPECT_EQ("=" + std::string(digits, count.FormatDecimal(digits)), text);
  return text.substr(1);
}

TEST(AddressCountTest, CountsExactlyPastTwoToThe128) {
  const char* const kTwoTo128 = "340282366920938463463374607431768211456";
  const Uint128 ones = ~Uint128{0};
  struct Case {
    std::vector<int> blocks;
    std::vector<Uint128> values;
    const char* decimal;
  };
  const Case cases[] = {
      {{}, {}, "0"},
      {{128}, {}, "1"},
      {{128, 128, 127}, {}, "4"},
      {{}, {9}, "9"},
      {{}, {10}, "10"},
      {{}, {Uint128{10000000000000000000ull}}, "10000000000000000000"},
      {{}, {Uint128{10000000000000000000ull} - 1}, "9999999999999999999"},
      {{64}, {}, "18446744073709551616"},
      {{32}, {}, "79228162514264337593543950336"},
      {{}, {ones}, "340282366920938463463374607431768211455"},
      {{0}, {}, kTwoTo128},
      {{128}, {ones}, kTwoTo128},
      {{1, 1}, {}, kTwoTo128},
      {{0, 128}, {}, "340282366920938463463374607431768211457"},
      {{0, 0, 0, 0, 0}, {}, "1701411834604692317316873037158841057280"},
      {{}, {ones, ones}, "680564733841876926926749214863536422910"},
      {{0, 0, 0, 0, 0, 19, 32}, {}, "1701412483721027796684590941064426160128"},
  };
  for (const Case& c : cases) {
    AddressCount count;
    for (int prefix : c.blocks)
      count.AddBlock(prefix);
    for (Uint128 value : c.values)
      count.Add(value);
    EXPECT_EQ(Decimal(count), c.decimal);
  }
}

TEST(AddressCountTest, LargestCount_TakesEveryDigit) {
  AddressCount count;
  for (int i = 0; i < 64; ++i) {
    AddressCount doubled = count;
    doubled.Add(count);
    count = doubled;
    count.AddBlock(0);
  }
  count.Add(~Uint128{0});  // now 2^192 - 1
  EXPECT_EQ(count.carry(), ~std::uint64_t{0});
  EXPECT_EQ(Decimal(count), "6277101735386680763835789423207666416102355444464034512895");
  EXPECT_EQ(Decimal(count).size(), kMaxAddressCountText);
}

TEST(AddressCountTest, AddsCountsWithTheirCarries) {
  AddressCount a;
  a.AddBlock(0);
  a.Add(~Uint128{0});
  AddressCount b;
  b.Add(Uint128{2});
  b.AddBlock(0);
  a.Add(b);
  EXPECT_EQ(a.carry(), 3u);
  EXPECT_EQ(a.low(), Uint128{1});
  AddressCount same;
  for (int i = 0; i < 3; ++i)
    same.AddBlock(0);
  same.AddBlock(128);
  EXPECT_EQ(a, same);
  same.AddBlock(128);
  EXPECT_NE(a, same);
}

TEST(FormatDecimal128Test, WritesEveryDigit) {
  const std::pair<Uint128, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {1000, "1000"},
      {Uint128{1} << 64, "18446744073709551616"},
      {~Uint128{0}, "340282366920938463463374607431768211455"},
  };
  for (const auto& [value, text] : cases) {
    char digits[kMaxUint128Decimal];
    EXPECT_EQ(std::string(digits, FormatDecimal128(value, digits)), text);
  }
}

}  // namespace
}  // namespace zelvan
