#include "lineform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "denylist.h"
#include "passoptions.h"
#include "recordingtoolkit.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

// Each form's line for 1.0.1.0/24, denied and allowed.
struct FormCase {
  LineForm form;
  bool allow;
  const char* line;
};
constexpr FormCase kFormCases[] = {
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
    // The set forms write no line of their own; as cidr, should one be asked for.
    {LineForm::kNft, false, "1.0.1.0/24\n"},
    {LineForm::kIpset, true, "1.0.1.0/24\n"},
};

TEST(LineFormTest, EveryFormDeniesOrAllowsTheBlockInItsReadersWords) {
  for (const FormCase& c : kFormCases) {
    std::string out = "#  Sum is 0\n";
    AppendIpv4BlockLine(out, c.form, c.allow, 0x01000100u, 24);
    EXPECT_EQ(out, std::string("#  Sum is 0\n") + c.line) << c.line;
  }
  // The longest IPv6 block, line for line.
  std::string out;
  AppendIpv6BlockLine(out, LineForm::kApache24, false, ~Uint128{0} - 1, 127);
  EXPECT_EQ(out, "    Require not ip ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127\n");
}

// In every form, the shortest and the longest blocks' lines are the form's
// line with their text in the place of 1.0.1.0/24.
TEST(LineFormTest, BlockLineOfAnAddress_IsTheLineOfItsText) {
  const Uint128 all = ~Uint128{0};
  const std::pair<std::uint32_t, int> ipv4[] = {
      {0, 0}, {0xFFFFFFFFu, 32}, {0xC0A80000u, 16}, {0x0A000000u, 8}};
  const char* const ipv4Texts[] = {"0.0.0.0/0", "255.255.255.255/32", "192.168.0.0/16",
                                   "10.0.0.0/8"};
  const std::pair<Uint128, int> ipv6[] = {
      {0, 0}, {Uint128{0x20010DB8u} << 96, 32}, {all - 1, 127}, {all, 128}};
  const char* const ipv6Texts[] = {"::/0", "2001:db8::/32",
                                   "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127",
                                   "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"};
  for (const FormCase& c : kFormCases) {
    const std::string line = c.line;
    const std::size_t at = line.find("1.0.1.0/24");
    const auto lineOf = [&](const char* text) {
      return "x" + line.substr(0, at) + text + line.substr(at + 10);
    };
    for (std::size_t i = 0; i < std::size(ipv4); ++i) {
      std::string out = "x";
      AppendIpv4BlockLine(out, c.form, c.allow, ipv4[i].first, ipv4[i].second);
      EXPECT_EQ(out, lineOf(ipv4Texts[i]));
    }
    for (std::size_t i = 0; i < std::size(ipv6); ++i) {
      std::string out = "x";
      AppendIpv6BlockLine(out, c.form, c.allow, ipv6[i].first, ipv6[i].second);
      EXPECT_EQ(out, lineOf(ipv6Texts[i]));
    }
  }
}

TEST(LineFormTest, FormsReadAsAWhole_AreNamedAfterTheirLoader) {
  EXPECT_STREQ(FormOf(LineForm::kNginxGeo).extension, ".geo");
  for (const LineForm form :
       {LineForm::kApache, LineForm::kApache24, LineForm::kNginx, LineForm::kCidr})
    EXPECT_STREQ(FormOf(form).extension, ".deny");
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
    records += "apnic|CN|ipv4|41.0." + std::to_string(2 * i) + ".0|256|20100101|allocated\n";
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
      ShownDenyList denyList(slots, toolkit, options);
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
