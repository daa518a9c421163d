// Which ranges a registry can delegate, and what a Write does with a record
// of one it cannot: skips it, counts it and reports it as it does a record
// that cannot be read, and writes every other record as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "delegable.h"
#include "denylist.h"
#include "passreport.h"
#include "recordingtoolkit.h"
#include "resource.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::NamesIn;
using testing::PointSlotsAt;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

// "first-last", or one address alone.
Ipv4Range Range4(const std::string& text) {
  const std::size_t dash = text.find('-');
  const std::string first = text.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
  Ipv4Range range;
  EXPECT_TRUE(ParseIpv4(first, range.first) && ParseIpv4(last, range.last)) << text;
  return range;
}

std::pair<Uint128, Uint128> Range6(const std::string& text) {
  const std::size_t dash = text.find('-');
  const std::string first = text.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
  std::pair<Uint128, Uint128> range;
  EXPECT_TRUE(ParseIpv6(first, range.first) && ParseIpv6(last, range.second)) << text;
  return range;
}

// Whether the range is delegable ("" expected) or why not, one of `whys`.
void ExpectWhy4(const std::string& text, const std::vector<std::string>& whys) {
  const Ipv4Range range = Range4(text);
  const std::string why = WhyNotDelegable(range);
  EXPECT_NE(std::find(whys.begin(), whys.end(), why), whys.end()) << text << ": " << why;
  EXPECT_EQ(IsDelegable(range), why.empty()) << text;
}

void ExpectWhy6(const std::string& text, const std::vector<std::string>& whys) {
  const auto [first, last] = Range6(text);
  const std::string why = WhyNotDelegable(first, last);
  EXPECT_NE(std::find(whys.begin(), whys.end(), why), whys.end()) << text << ": " << why;
  EXPECT_EQ(IsDelegable(first, last), why.empty()) << text;
}

// A special range by its first and last address, and the addresses just
// outside it: null past the end of the space, with what they are on their
// own ("" for delegable, or the reason of the special range they lie in).
struct Edges {
  const char* first;
  const char* last;
  const char* why;
  const char* below;
  const char* belowWhy;
  const char* above;
  const char* aboveWhy;
};

// Both ends of the range, alone, and the two-address ranges across each of
// its edges are not delegable because of it (or of the special range beside
// it); the addresses beside it are what the row says.
template <typename Expect>
void CheckEdges(const std::vector<Edges>& table, Expect expect) {
  for (const Edges& e : table) {
    SCOPED_TRACE(e.why);
    expect(e.first, {e.why});
    expect(e.last, {e.why});
    if (e.below != nullptr) {
      expect(e.below, {e.belowWhy});
      expect(std::string(e.below) + "-" + e.first, {e.why, *e.belowWhy ? e.belowWhy : e.why});
    }
    if (e.above != nullptr) {
      expect(e.above, {e.aboveWhy});
      expect(std::string(e.last) + "-" + e.above, {e.why, *e.aboveWhy ? e.aboveWhy : e.why});
    }
  }
}

TEST(DelegableTest, Ipv4SpecialRanges_AreNotDelegableUpToTheirEdges) {
  const char* const multicast = "overlaps 224.0.0.0/4 (multicast)";
  const char* const reserved = "overlaps 240.0.0.0/4 (reserved)";
  CheckEdges(
      {
          {"0.0.0.0", "0.255.255.255", "overlaps 0.0.0.0/8 (this network)", nullptr, "", "1.0.0.0",
           ""},
          {"10.0.0.0", "10.255.255.255", "overlaps 10.0.0.0/8 (private use)", "9.255.255.255", "",
           "11.0.0.0", ""},
          {"100.64.0.0", "100.127.255.255", "overlaps 100.64.0.0/10 (shared address space)",
           "100.63.255.255", "", "100.128.0.0", ""},
          {"127.0.0.0", "127.255.255.255", "overlaps 127.0.0.0/8 (loopback)", "126.255.255.255", "",
           "128.0.0.0", ""},
          {"169.254.0.0", "169.254.255.255", "overlaps 169.254.0.0/16 (link local)",
           "169.253.255.255", "", "169.255.0.0", ""},
          {"172.16.0.0", "172.31.255.255", "overlaps 172.16.0.0/12 (private use)", "172.15.255.255",
           "", "172.32.0.0", ""},
          {"192.0.0.0", "192.0.0.255", "overlaps 192.0.0.0/24 (IETF protocol assignments)",
           "191.255.255.255", "", "192.0.1.0", ""},
          {"192.0.2.0", "192.0.2.255", "overlaps 192.0.2.0/24 (documentation)", "192.0.1.255", "",
           "192.0.3.0", ""},
          {"192.168.0.0", "192.168.255.255", "overlaps 192.168.0.0/16 (private use)",
           "192.167.255.255", "", "192.169.0.0", ""},
          {"198.18.0.0", "198.19.255.255", "overlaps 198.18.0.0/15 (benchmarking)",
           "198.17.255.255", "", "198.20.0.0", ""},
          {"198.51.100.0", "198.51.100.255", "overlaps 198.51.100.0/24 (documentation)",
           "198.51.99.255", "", "198.51.101.0", ""},
          {"203.0.113.0", "203.0.113.255", "overlaps 203.0.113.0/24 (documentation)",
           "203.0.112.255", "", "203.0.114.0", ""},
          {"224.0.0.0", "239.255.255.255", multicast, "223.255.255.255", "", "240.0.0.0", reserved},
          {"240.0.0.0", "255.255.255.255", reserved, "239.255.255.255", multicast, nullptr, ""},
      },
      ExpectWhy4);
}

TEST(DelegableTest, Ipv6SpecialRanges_AreNotDelegableUpToTheirEdges) {
  const char* const unspecified = "overlaps ::/128 (unspecified address)";
  const char* const loopback = "overlaps ::1/128 (loopback)";
  CheckEdges(
      {
          {"::", "::", unspecified, nullptr, "", "::1", loopback},
          {"::1", "::1", loopback, "::", unspecified, "::2", ""},
          {"::ffff:0:0", "::ffff:ffff:ffff", "overlaps ::ffff:0:0/96 (IPv4-mapped addresses)",
           "::fffe:ffff:ffff", "", "::1:0:0:0", ""},
          {"64:ff9b::", "64:ff9b::ffff:ffff", "overlaps 64:ff9b::/96 (IPv4-IPv6 translation)",
           "64:ff9a:ffff:ffff:ffff:ffff:ffff:ffff", "", "64:ff9b::1:0:0", ""},
          {"100::", "100::ffff:ffff:ffff:ffff", "overlaps 100::/64 (discard only)",
           "ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "", "100:0:0:1::", ""},
          {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff",
           "overlaps 2001:db8::/32 (documentation)", "2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", "",
           "2001:db9::", ""},
          {"fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "overlaps fc00::/7 (unique local)",
           "fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "", "fe00::", ""},
          {"fe80::", "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
           "overlaps fe80::/10 (link-local unicast)", "fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "",
           "fec0::", ""},
          {"ff00::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "overlaps ff00::/8 (multicast)",
           "feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "", nullptr, ""},
      },
      ExpectWhy6);
}

// A registry gets at most a /8 of IPv4 or a /12 of IPv6 at once; a range
// that holds a special range without touching its edges overlaps it too.
TEST(DelegableTest, WidthLimitsAndRangesAroundSpecialOnes_AreTold) {
  const std::pair<const char*, const char*> ipv4[] = {
      {"1.0.0.0-1.255.255.255", ""},
      {"1.128.0.0-2.127.255.255", ""},
      {"1.0.0.0-2.0.0.0", "is wider than a /8"},
      {"9.0.0.0-10.0.0.0", "is wider than a /8"},
      {"0.0.0.0-255.255.255.255", "is wider than a /8"},
      {"100.0.0.0-100.255.255.255", "overlaps 100.64.0.0/10 (shared address space)"},
      {"99.128.0.0-100.127.255.255", "overlaps 100.64.0.0/10 (shared address space)"},
      {"100.128.0.0-101.127.255.255", ""},
      {"198.51.0.0-198.51.255.255", "overlaps 198.51.100.0/24 (documentation)"},
  };
  for (const auto& [range, why] : ipv4)
    ExpectWhy4(range, {why});
  const std::pair<const char*, const char*> ipv6[] = {
      {"2400::-240f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", ""},
      {"2408::-2417:ffff:ffff:ffff:ffff:ffff:ffff:ffff", ""},
      {"2400::-241f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "is wider than a /12"},
      {"2400::-2410::", "is wider than a /12"},
      {"::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "is wider than a /12"},
      {"2400:c000::-2400:dfff:ffff:ffff:ffff:ffff:ffff:ffff", ""},
      {"2001:db0::-2001:dbf:ffff:ffff:ffff:ffff:ffff:ffff",
       "overlaps 2001:db8::/32 (documentation)"},
      {"::-::ffff:ffff", "overlaps ::/128 (unspecified address)"},
  };
  for (const auto& [range, why] : ipv6)
    ExpectWhy6(range, {why});
}

// The records of the five files; `implausible` ones claim ranges that no
// registry delegates.
struct Line {
  std::string text;
  bool implausible = false;
};

const std::vector<Line> kFiles[kSlotCount] = {
    {{"afrinic|ZA|ipv4|41.0.0.0|65536|20080101|allocated|F3"},
     {"afrinic|CN|ipv4|41.80.0.0|4096|20090601|allocated|F4"}},
    {{"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|A9"},
     {"apnic|CN|ipv4|10.0.0.0|256|20110414|allocated|A9", true},
     {"apnic|CN|ipv6|2400:c000::|35|20050105|allocated|A9"},
     {"apnic|CN|ipv6|2001:db8::|32|20050105|allocated|A9", true},
     {"apnic|CN|ipv4|1.0.2.0|768|20110414|allocated|A9"},
     {"apnic|JP|ipv4|1.0.16.0|4096|20110412|allocated|A8"}},
    {{"arin|CN|ipv4|63.140.0.0|2048|20000414|assigned|c4"},
     {"arin|CN|ipv4|224.0.0.0|256|20000414|assigned|c4", true}},
    {{"lacnic|CN|ipv6|2800::|11|20050909|allocated|9331", true},
     {"lacnic|BR|ipv4|177.0.0.0|262144|20100201|allocated|9331"}},
    {{"ripencc|CN|ipv4|5.180.8.0|1024|20190822|assigned|0e4d"},
     {"ripencc|CN|ipv4|60.0.0.0|16777217|20190822|assigned|0e4d", true},
     {"ripencc|CN|ipv6|2a00:e000::|35|20080530|allocated|a5e1"}},
};

// How an implausible record appears in a folder's files.
enum class Variant {
  kImplausible,  // as it is
  kUnreadable,   // with a start that is no address: an invalid record of old
  kLeftOut,      // not at all
};

void WriteFiles(const TempDir& folder, Variant variant) {
  for (const SlotInfo& info : kSlotInfo) {
    std::string text;
    for (const Line& line : kFiles[info.slot - 1]) {
      if (!line.implausible || variant == Variant::kImplausible) {
        text += line.text + "\n";
      } else if (variant == Variant::kUnreadable) {
        const std::size_t start = line.text.find("|ipv") + 6;
        text +=
            line.text.substr(0, start) + "x" + line.text.substr(line.text.find('|', start)) + "\n";
      }
    }
    WriteFile(folder / info.fileName, text);
  }
}

struct Written {
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::string log;                                         // the folder as DIR
};

struct WriteCase {
  const char* name;
  Family family;
  LineForm form;
  bool merge = false;
  bool stream = false;
  enum { kCode, kNamed, kAll } write = kCode;
};

Written Write(const WriteCase& c, Variant variant) {
  TempDir folder;
  WriteFiles(folder, variant);
  RecordingToolkit toolkit;
  SourceSlots slots;
  PointSlotsAt(folder, slots);
  PassOptions options;
  options.family = c.family;
  options.form = c.form;
  options.merge = c.merge;
  options.stream = c.stream;
  ShownDenyList denyList(slots, toolkit, options);
  if (c.write == WriteCase::kAll) {
    denyList.WriteAll();
  } else if (c.write == WriteCase::kNamed) {
    denyList.WriteNamed("MANY", {"CN", "JP"});
  } else {
    denyList.WriteCommand("CN");
  }
  EXPECT_TRUE(toolkit.boxes.empty()) << c.name;
  Written written;
  for (const std::string& name : NamesIn(folder.path()))
    if (name[0] == '_') written.files.emplace_back(name, ReadFile(folder / name));
  written.log = toolkit.items[kItemLog];
  for (std::size_t at; (at = written.log.find(folder.path())) != std::string::npos;)
    written.log.replace(at, folder.path().size(), "DIR");
  return written;
}

// In every Write, an implausible record is skipped, counted and reported
// exactly as a record that cannot be read, and every list is what it is
// without the record.
TEST(DelegableTest, ImplausibleRecords_AreSkippedAndReportedAsInvalidOnesInEveryWrite) {
  const WriteCase cases[] = {
      {"WindowsWrite", Family::kIpv4, LineForm::kApache},
      {"BothFamilies", Family::kBoth, LineForm::kNginx},
      {"Merged", Family::kBoth, LineForm::kCidr, true},
      {"Streamed", Family::kBoth, LineForm::kApache24, false, true},
      {"NftSets", Family::kBoth, LineForm::kNft},
      {"IpsetSets", Family::kIpv6, LineForm::kIpset},
      {"Named", Family::kBoth, LineForm::kCidr, true, false, WriteCase::kNamed},
      {"AllCodes", Family::kBoth, LineForm::kNginx, false, false, WriteCase::kAll},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Written implausible = Write(c, Variant::kImplausible);
    const Written unreadable = Write(c, Variant::kUnreadable);
    const Written leftOut = Write(c, Variant::kLeftOut);

    ASSERT_FALSE(implausible.files.empty());
    EXPECT_EQ(implausible.files, leftOut.files);
    EXPECT_EQ(implausible.files, unreadable.files);
    EXPECT_EQ(implausible.log, unreadable.log);
    // WriteAll's one line per code tells no skipped records, of either kind.
    const bool reports = c.write != WriteCase::kAll;
    EXPECT_EQ(implausible.log.find("件を飛ばしました。") != std::string::npos, reports)
        << implausible.log;
    EXPECT_EQ(leftOut.log.find("件を飛ばしました。"), std::string::npos) << leftOut.log;
  }
}

// The window's Write: each pass's report counts its own slot's skipped records.
TEST(DelegableTest, ImplausibleRecords_AreCountedInTheReportOfTheirSlotsPass) {
  const Written written =
      Write({"WindowsWrite", Family::kIpv4, LineForm::kApache}, Variant::kImplausible);
  const long long sums[kSlotCount] = {4096, 5120, 7168, 7168, 8192};
  const int skipped[kSlotCount] = {0, 1, 1, 0, 1};
  std::string log;
  for (int i = 0; i < kSlotCount; ++i) {
    PassFacts facts;
    facts.code = "CN";
    facts.path = "DIR/_CN.deny";
    facts.nSum = sums[i];
    facts.skippedIpv4 = skipped[i];
    log += PassReport(facts);
  }
  EXPECT_EQ(written.log, log);
  EXPECT_NE(log.find("不正な ipv4 レコード 1 件を飛ばしました。"), std::string::npos);
}

}  // namespace
}  // namespace zelvan
