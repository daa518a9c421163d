#include "addressset.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "partmaker.h"
#include "passoptions.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::vector<Ipv4Range> Outside(const AddressSet& set, Ipv4Range range) {
  std::vector<Ipv4Range> pieces;
  set.ForEachOutside(range, [&](const Ipv4Range& piece) { pieces.push_back(piece); });
  return pieces;
}

TEST(AddressSetTest, Lines_TakeAddressesAndBlocksOfBothFamiliesAndRefuseTheRest) {
  struct Case {
    const char* line;
    const char* error;  // empty: taken
  };
  const Case cases[] = {
      {"192.0.2.7", ""},
      {"  198.51.100.0/24  ", ""},
      {"2001:db8::/48", ""},
      {"2001:db8::1", ""},
      {"# the office", ""},
      {"", ""},
      {"\t \r", ""},
      {"203.0.113.9 # the router", ""},
      {"0.0.0.0/0", ""},
      {"::/0", ""},
      {"192.0.2.7/24", "bits past its prefix are set"},
      {"2001:db8::1/64", "bits past its prefix are set"},
      {"192.0.2.0/33", "longer than an IPv4 address"},
      {"2001:db8::/129", "no prefix length"},
      {"192.0.2.0/", "no prefix length"},
      {"192.0.2.0/024", "no prefix length"},
      {"192.0.2", "no IPv4 or IPv6 address"},
      {"192.0.2.0 192.0.2.1", "no IPv4 or IPv6 address"},
      {"example.org", "no IPv4 or IPv6 address"},
      {"010.0.0.1", "no IPv4 or IPv6 address"},
  };
  for (const Case& each : cases) {
    AddressSet set;
    std::string error;
    const bool taken = set.AddLine(each.line, &error);
    EXPECT_EQ(taken, std::string(each.error).empty()) << each.line << ": " << error;
    if (!taken) {
      EXPECT_NE(error.find(each.error), std::string::npos) << each.line << ": " << error;
    }
  }
}

TEST(AddressSetTest, AFileWithABadLine_NamesTheFileAndTheLine) {
  TempDir dir;
  WriteFile(dir / "mine", "# ours\n192.0.2.7\n\n2001:db8::/48\nour router\n");
  AddressSet set;
  std::string error;
  EXPECT_FALSE(set.AddFile(dir / "mine", &error));
  EXPECT_EQ(error, dir / "mine" + ":5: 'our router' is no IPv4 or IPv6 address or block");
  EXPECT_FALSE(set.AddFile(dir / "none", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// What a front end tells in its own words: the line, its text and the
// fault, or the system's reason for a file that cannot be read, a folder
// among them (it opens, and fails only on its first read).
TEST(AddressSetTest, AFileThatFails_TellsTheLineItsTextAndTheFault_OrTheSystemsReason) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* text;  // null: no file is written
    std::size_t line;
    const char* shown;
    AddressFault fault;
    const char* reason;
  };
  const Case cases[] = {
      {"mine", "# ours\n192.0.2.7\n\n2001:db8::/48\n  our router # at home\n", 5, "our router",
       AddressFault::kNoAddress, ""},
      {"slash", "198.51.100.0/\n", 1, "198.51.100.0/", AddressFault::kNoPrefixLength, ""},
      {"long", "\n198.51.100.0/40\n", 2, "198.51.100.0/40", AddressFault::kPrefixTooLong, ""},
      {"bits", "192.0.2.0/24\r\n2001:db8::1/64\r\n", 2, "2001:db8::1/64", AddressFault::kHostBits,
       ""},
      {"none", nullptr, 0, "", AddressFault::kUnreadable, "No such file or directory"},
      {"", nullptr, 0, "", AddressFault::kUnreadable, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.text != nullptr) WriteFile(path, c.text);
    AddressSet set;
    AddressFileError error;
    ASSERT_FALSE(set.AddFile(path, &error));
    EXPECT_EQ(error.path, path);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.text, c.shown);
    EXPECT_EQ(error.fault, c.fault);
    EXPECT_EQ(error.reason, c.reason);
    std::string text;
    ASSERT_FALSE(AddressSet().AddFile(path, &text));
    EXPECT_EQ(text, ErrorText(error));
  }
}

TEST(AddressSetTest, ARangeAroundTheSet_IsCutIntoWhatLiesOutsideInOrder) {
  AddressSet set;
  std::string error;
  for (const char* line : {"10.0.0.16/28", "10.0.0.40", "10.0.0.41", "10.0.0.42/31", "10.0.0.0"})
    ASSERT_TRUE(set.AddLine(line, &error)) << error;
  const std::vector<Ipv4Range> pieces = Outside(set, {0x0A000000, 0x0A0000FF});
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {0x0A000001, 0x0A00000F}, {0x0A000020, 0x0A000027}, {0x0A00002C, 0x0A0000FF}};
  ASSERT_EQ(pieces.size(), expected.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].first, expected[i].first) << i;
    EXPECT_EQ(pieces[i].last, expected[i].second) << i;
  }
  EXPECT_TRUE(Outside(set, {0x0A000010, 0x0A00001F}).empty());
  EXPECT_EQ(Outside(set, {0x0B000000, 0x0B000000}).size(), 1u);
}

// Against the addresses one by one, in a small space: the pieces hold
// exactly the range's addresses outside the set, in order, apart.
TEST(AddressSetTest, RandomSetsAndRanges_PiecesAreExactlyTheRangeOutsideTheSet) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 400; ++round) {
    AddressSet set;
    std::set<std::uint32_t> excepted;
    const int blocks = static_cast<int>(random() % 8);
    for (int b = 0; b < blocks; ++b) {
      const int prefix = 24 + static_cast<int>(random() % 9);
      const std::uint32_t size = std::uint32_t{1} << (32 - prefix);
      const std::uint32_t address =
          (0x01000000 + static_cast<std::uint32_t>(random() % 1024)) & ~(size - 1);
      std::string error;
      ASSERT_TRUE(set.AddLine(std::to_string(address >> 24) + "." +
                                  std::to_string((address >> 16) & 255) + "." +
                                  std::to_string((address >> 8) & 255) + "." +
                                  std::to_string(address & 255) + "/" + std::to_string(prefix),
                              &error))
          << error;
      for (std::uint32_t a = address; a < address + size; ++a)
        excepted.insert(a);
    }
    const std::uint32_t first = 0x01000000 + static_cast<std::uint32_t>(random() % 1024);
    const std::uint32_t last = first + static_cast<std::uint32_t>(random() % 300);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t a = first; a <= last; ++a)
      if (excepted.count(a) == 0) expected.push_back(a);
    std::vector<std::uint32_t> got;
    std::uint32_t previousLast = 0;
    bool any = false;
    for (const Ipv4Range& piece : Outside(set, {first, last})) {
      ASSERT_LE(piece.first, piece.last);
      if (any) {
        ASSERT_GT(piece.first, previousLast + 1) << "pieces that touch or overlap";
      }
      for (std::uint32_t a = piece.first; a <= piece.last; ++a)
        got.push_back(a);
      previousLast = piece.last;
      any = true;
    }
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

TEST(AddressSetTest, ARecordAroundAnExceptedAddress_IsListedAroundItAndSummedWithoutIt) {
  auto except = std::make_shared<AddressSet>();
  std::string error;
  ASSERT_TRUE(except->AddLine("1.0.1.77", &error));
  ASSERT_TRUE(except->AddLine("2400:c000::5", &error));
  PassOptions options;
  options.form = LineForm::kCidr;
  options.family = Family::kBoth;
  options.except = except;
  PartMaker maker(options);
  Part part;
  ASSERT_TRUE(maker.TakeRecord("apnic|CN|ipv4|1.0.1.0|256|20110414|allocated", false, part));
  ASSERT_TRUE(maker.TakeRecord("apnic|CN|ipv6|2400:c000::|125|20050105|allocated", true, part));
  maker.EndPart(part, 0, {});
  std::string text;
  for (const std::string_view piece : part.Text())
    text += piece;
  EXPECT_EQ(text,
            "1.0.1.0/26\n1.0.1.64/29\n1.0.1.72/30\n1.0.1.76/32\n1.0.1.78/31\n1.0.1.80/28\n"
            "1.0.1.96/27\n1.0.1.128/25\n2400:c000::/126\n2400:c000::4/128\n2400:c000::6/127\n"
            "#  Sum is 255\n#  IPv6 sum is 7\n");
}

}  // namespace
}  // namespace zelvan
