#include "firewalldform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documentfixture.h"
#include "ipv6record.h"
#include "listsums.h"
#include "setform.h"

namespace zelvan {
namespace {

using testing::Range4;
using testing::TwoRegistries;
using testing::WrittenDocument;

// The file of one family, as the Write asks for it.
WrittenDocument Write(Family family, SetRanges ranges, const Provenance* provenance = nullptr) {
  WrittenDocument written = testing::WriteDocumentWith(
      WriteFirewalldDocument, FamilyListName("CN", family == Family::kIpv6), family,
      std::move(ranges), provenance);
  EXPECT_TRUE(written.ok) << written.error;
  return written;
}

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

TEST(FirewalldFormTest, IpsetOfAFamily_HoldsItsMergedBlocksAfterItsSumInAComment) {
  const WrittenDocument ipv4 = Write(Family::kIpv4, TwoRegistries());
  EXPECT_EQ(ipv4.text, std::string(kDeclaration) +
                           "<!--  Sum is 515 -->\n"
                           "<ipset type=\"hash:net\">\n"
                           "  <option name=\"family\" value=\"inet\"/>\n"
                           "  <entry>1.0.0.0/31</entry>\n"
                           "  <entry>1.0.0.2/32</entry>\n"
                           "  <entry>1.0.2.0/23</entry>\n"
                           "</ipset>\n");
  EXPECT_EQ(ipv4.elements.ipv4, 3u);
  EXPECT_EQ(ipv4.elements.ipv6, 0u);
  EXPECT_EQ(ipv4.counts.ipv4, 515);

  const WrittenDocument ipv6 = Write(Family::kIpv6, TwoRegistries());
  EXPECT_EQ(ipv6.text, std::string(kDeclaration) +
                           "<!--  IPv6 sum is 81129638414606681695789005144064 -->\n"
                           "<ipset type=\"hash:net\">\n"
                           "  <option name=\"family\" value=\"inet6\"/>\n"
                           "  <entry>2001:200::/23</entry>\n"
                           "  <entry>2001:400::/23</entry>\n"
                           "</ipset>\n");
  EXPECT_EQ(ipv6.elements.ipv6, 2u);

  // No records: an empty set, which matches nothing.
  EXPECT_EQ(Write(Family::kIpv6, SetRanges{}).text,
            std::string(kDeclaration) +
                "<!--  IPv6 sum is 0 -->\n"
                "<ipset type=\"hash:net\">\n"
                "  <option name=\"family\" value=\"inet6\"/>\n"
                "</ipset>\n");

  // --replace's limits read the sum back by the form's comments.
  const ListedSums sums = SumsOfList(FormOf(LineForm::kFirewalld), ipv4.text, ipv4.text);
  ASSERT_TRUE(sums.ipv4);
  EXPECT_EQ(sums.ipv4->text, "515");
  EXPECT_FALSE(sums.ipv6);
}

// The provenance stands in comments between the declaration and the set,
// each a comment that XML takes whatever the files' names and headers hold:
// UTF-8, no "--", no character that XML has not.
TEST(FirewalldFormTest, ReplacedIpset_HoldsItsProvenanceInCommentsThatXmlTakes) {
  Provenance provenance;
  provenance.program = "zelvan-deny 1.0.0.1";
  provenance.time = "2026-12-31T03:41:07Z";
  ProvenanceFile apnic;
  apnic.name = "d\xe9l\xe9gu\xe9--apnic\xEF\xBF\xBE";
  apnic.header = true;
  apnic.registry = "apnic";
  apnic.serial = "2026---1";
  apnic.endDate = "20261230";
  apnic.records = "12";
  ProvenanceFile gone;
  gone.name = "gone-";
  provenance.files = {apnic, gone};

  const WrittenDocument written = Write(Family::kIpv4, TwoRegistries(), &provenance);

  const std::string fffd = "\xEF\xBF\xBD";
  const std::string head = std::string(kDeclaration) +
                           "<!-- Written by zelvan-deny 1.0.0.1 at 2026-12-31T03:41:07Z from: -->\n"
                           "<!--   d" +
                           fffd + "l" + fffd + "gu" + fffd +
                           "-?apnic?: apnic, serial 2026-?-1, records to 20261230, 12 records -->\n"
                           "<!--   gone-: no header line -->\n";
  EXPECT_EQ(written.text.substr(0, head.size()), head);
  EXPECT_EQ(written.text.substr(head.size(), 21), "<!--  Sum is 515 -->\n");
  EXPECT_EQ(ProvenanceLengthOf(FormOf(LineForm::kFirewalld), written.text), head.size());
}

// firewalld makes a set of ipset's default 65536 entries at most unless the
// file says more: one entry more names a maxelem, of the next power of two.
TEST(FirewalldFormTest, IpsetOfMoreThanTheDefaultEntries_NamesAMaxelemThatHoldsThem) {
  struct Case {
    std::size_t blocks;
    const char* option;  // null: none
  };
  for (const Case c : {Case{65536, nullptr}, Case{65537, "131072"}, Case{131072, "131072"},
                       Case{131073, "262144"}}) {
    SetRanges ranges;
    ranges.ipv4.emplace_back();
    // Every other address: blocks that no merge joins.
    for (std::uint32_t i = 0; i < c.blocks; ++i)
      ranges.ipv4.back().push_back(Range4(0x29000000 + 2 * i, 0x29000000 + 2 * i));
    const WrittenDocument written = Write(Family::kIpv4, ranges);
    EXPECT_EQ(written.elements.ipv4, c.blocks);
    const std::size_t at = written.text.find("<option name=\"maxelem\"");
    if (c.option == nullptr) {
      EXPECT_EQ(at, std::string::npos) << c.blocks;
      continue;
    }
    EXPECT_EQ(written.text.substr(at, 40),
              std::string("<option name=\"maxelem\" value=\"") + c.option + "\"/>\n")
        << c.blocks;
    EXPECT_LT(at, written.text.find("<entry>"));
  }
}

}  // namespace
}  // namespace zelvan
