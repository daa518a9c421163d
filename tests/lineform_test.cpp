#include "lineform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "denylist.h"
#include "passoptions.h"
#include "recordingtoolkit.h"
#include "slotfolder.h"
#include "tempdir.h"

namespace zelvan {
namespace {

TEST(LineFormTest, EveryFormDeniesOrAllowsTheBlockInItsReadersWords) {
  struct Case {
    LineForm form;
    bool allow;
    const char* line;
  };
  const Case cases[] = {
      {LineForm::kApache, false, "    Deny from 1.0.1.0/24\n"},
      {LineForm::kApache, true, "    Allow from 1.0.1.0/24\n"},
      {LineForm::kApache24, false, "    Require not ip 1.0.1.0/24\n"},
      {LineForm::kApache24, true, "    Require ip 1.0.1.0/24\n"},
      {LineForm::kNginx, false, "deny 1.0.1.0/24;\n"},
      {LineForm::kNginx, true, "allow 1.0.1.0/24;\n"},
      {LineForm::kCidr, false, "1.0.1.0/24\n"},
      {LineForm::kCidr, true, "1.0.1.0/24\n"},
      {LineForm::kNginxGeo, false, "1.0.1.0/24 1;\n"},
      {LineForm::kNginxGeo, true, "1.0.1.0/24 1;\n"},
  };
  for (const Case& c : cases) {
    std::string out = "#  Sum is 0\n";
    AppendBlockLine(out, c.form, c.allow, "1.0.1.0/24");
    EXPECT_EQ(out, std::string("#  Sum is 0\n") + c.line) << c.line;
  }
  // The longest IPv6 block, and a text longer than any block, line for line.
  for (const std::string& block :
       {std::string("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127"), std::string(120, '9')}) {
    std::string out;
    AppendBlockLine(out, LineForm::kApache24, false, block);
    EXPECT_EQ(out, "    Require not ip " + block + "\n");
  }
}

// The line that appendLine puts together from the address and the prefix is
// the line of the block's text that formatAddress writes.
template <typename Address, typename FormatAddress, typename AppendLine>
void ExpectLineOfItsText(LineForm form, bool allow, Address address, int prefix,
                         FormatAddress formatAddress, AppendLine appendLine) {
  char block[kMaxIpv6Text + kMaxPrefixText];
  const std::size_t length = AppendPrefix(block, formatAddress(address, block), prefix);
  std::string expected = "x";
  AppendBlockLine(expected, form, allow, std::string_view(block, length));
  std::string out = "x";
  appendLine(out, form, allow, address, prefix);
  EXPECT_EQ(out, expected);
}

// The lines put together from an address and a prefix are those of the
// block's text, in every form, for the shortest and the longest texts.
TEST(LineFormTest, BlockLineOfAnAddress_IsTheLineOfItsText) {
  const LineForm forms[] = {LineForm::kApache, LineForm::kApache24, LineForm::kNginx,
                            LineForm::kCidr,   LineForm::kNginxGeo, LineForm::kNft,
                            LineForm::kIpset};
  const std::pair<std::uint32_t, int> ipv4[] = {
      {0, 0}, {0x01000100u, 24}, {0xFFFFFFFFu, 32}, {0xC0A80000u, 16}, {0x0A000000u, 8}};
  const Uint128 all = ~Uint128{0};
  const std::pair<Uint128, int> ipv6[] = {
      {0, 0}, {Uint128{0x20010DB8u} << 96, 32}, {all - 1, 127}, {all, 128}};
  for (const LineForm form : forms) {
    for (const bool allow : {false, true}) {
      for (const auto& [address, prefix] : ipv4)
        ExpectLineOfItsText(form, allow, address, prefix, FormatIpv4, AppendIpv4BlockLine);
      for (const auto& [address, prefix] : ipv6)
        ExpectLineOfItsText(form, allow, address, prefix, FormatIpv6, AppendIpv6BlockLine);
    }
  }
}

TEST(LineFormTest, FormsReadAsAWhole_AreNamedAfterTheirLoader) {
  EXPECT_STREQ(DenyFileExtension(LineForm::kNginxGeo), ".geo");
  for (const LineForm form :
       {LineForm::kApache, LineForm::kApache24, LineForm::kNginx, LineForm::kCidr})
    EXPECT_STREQ(DenyFileExtension(form), ".deny");
}

// A line-by-line list longer than the limit gets one notice that names the
// lookup form; lookup forms, short lists and no limit get none.
TEST(LongListTest, LineByLineListPastTheLimit_GetsANoticeNamingTheLookupForm) {
  struct Case {
    LineForm form;
    std::size_t limit;
    const char* names;  // what the notice names; null: no notice
  };
  const Case cases[] = {
      {LineForm::kNginx, 10, "nginx-geo"}, {LineForm::kApache, 10, "nft"},
      {LineForm::kApache24, 10, "nft"},    {LineForm::kNginx, 30, nullptr},
      {LineForm::kNginxGeo, 10, nullptr},  {LineForm::kCidr, 10, nullptr},
      {LineForm::kNft, 10, nullptr},       {LineForm::kNginx, 0, nullptr},
  };
  std::string records;
  for (int i = 0; i < 20; ++i)
    records += "apnic|CN|ipv4|10.0." + std::to_string(2 * i) + ".0|256|20100101|allocated\n";
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::WriteFile(dir / "delegated-apnic-extended-latest", records);
    testing::RecordingToolkit toolkit;
    SourceSlots slots;
    testing::PointSlotsAt(dir, slots);
    PassOptions options;
    options.form = c.form;
    options.longList = c.limit;
    for (const bool all : {false, true}) {
      toolkit.notices.clear();
      DenyList denyList(slots, toolkit, options);
      if (all) {
        denyList.WriteAll();
      } else {
        denyList.WriteCommand("CN");
      }
      if (c.names == nullptr) {
        EXPECT_TRUE(toolkit.notices.empty()) << toolkit.notices.front();
      } else {
        ASSERT_EQ(toolkit.notices.size(), 1u) << static_cast<int>(c.form);
        EXPECT_NE(toolkit.notices[0].find("20 行"), std::string::npos) << toolkit.notices[0];
        EXPECT_NE(toolkit.notices[0].find(c.names), std::string::npos) << toolkit.notices[0];
      }
    }
  }
}

}  // namespace
}  // namespace zelvan
