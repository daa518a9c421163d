#include "capircaform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documentfixture.h"
#include "ipv6record.h"
#include "listsums.h"
#include "setform.h"

namespace zelvan {
namespace {

using testing::kTwoRegistriesSum6;
using testing::TwoFiles;
using testing::TwoRegistries;
using testing::WrittenDocument;

WrittenDocument Write(const std::string& name, Family family, SetRanges ranges,
                      const Provenance* provenance = nullptr) {
  return testing::WriteDocumentWith(WriteCapircaDocument, name, family, std::move(ranges),
                                    provenance);
}

TEST(CapircaFormTest, Definitions_NameTheTokenWithEachWrittenFamilysMergedBlocksAndTheSums) {
  struct Case {
    const char* what;
    std::string name;
    Family family;
    std::string text;
    SetElements elements;
  };
  const Case cases[] = {
      {"IPv4 only",
       "CN",
       Family::kIpv4,
       "CN = 1.0.0.0/31\n"
       "     1.0.0.2/32\n"
       "     1.0.2.0/23\n"
       "#  Sum is 515\n",
       {3, 0}},
      {"IPv6 only",
       "CN",
       Family::kIpv6,
       "CN = 2001:200::/23\n"
       "     2001:400::/23\n"
       "#  IPv6 sum is " +
           std::string(kTwoRegistriesSum6) + "\n",
       {0, 2}},
      {"both, a --name list",
       "east-asia_2",
       Family::kBoth,
       "east-asia_2 = 1.0.0.0/31\n"
       "              1.0.0.2/32\n"
       "              1.0.2.0/23\n"
       "              2001:200::/23\n"
       "              2001:400::/23\n"
       "#  Sum is 515\n"
       "#  IPv6 sum is " +
           std::string(kTwoRegistriesSum6) + "\n",
       {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WrittenDocument written = Write(c.name, c.family, TwoRegistries());
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.text, c.text);
    EXPECT_EQ(written.elements.ipv4, c.elements.ipv4);
    EXPECT_EQ(written.elements.ipv6, c.elements.ipv6);
    EXPECT_EQ(written.counts.ipv4, HasIpv4(c.family) ? 515 : 0);
    // --replace's limits read the sums back by the form's comments.
    const ListedSums sums = SumsOfList(FormOf(LineForm::kCapirca), written.text, written.text);
    EXPECT_EQ(sums.ipv4 ? sums.ipv4->text : "none", HasIpv4(c.family) ? "515" : "none");
    EXPECT_EQ(sums.ipv6 ? sums.ipv6->text : "none",
              HasIpv6(c.family) ? kTwoRegistriesSum6 : "none");
  }
}

// A replaced list begins with its provenance as comments, in UTF-8 whatever
// the files' names: Capirca reads its definitions as UTF-8 and stops at any
// other byte.
TEST(CapircaFormTest, ReplacedDefinitions_BeginWithTheProvenanceInUtf8) {
  const Provenance provenance = TwoFiles("d\xe9l\xe9gu\xe9-apnic");

  const WrittenDocument written = Write("CN", Family::kIpv4, TwoRegistries(), &provenance);

  ASSERT_TRUE(written.ok) << written.error;
  const std::string head =
      "# Written by zelvan-deny 1.0.0.1 at 2026-12-31T03:41:07Z from:\n"
      "#   d\xEF\xBF\xBDl\xEF\xBF\xBDgu\xEF\xBF\xBD-apnic: apnic, serial 20261231, records to "
      "20261230, 12 records\n"
      "#   gone: no header line\n";
  EXPECT_EQ(written.text,
            head + "CN = 1.0.0.0/31\n     1.0.0.2/32\n     1.0.2.0/23\n#  Sum is 515\n");
  EXPECT_EQ(ProvenanceLengthOf(FormOf(LineForm::kCapirca), written.text), head.size());
}

// Capirca reads a token of no address as any address: a term that denied
// it would deny everything, so such a list is not written at all.
TEST(CapircaFormTest, ListOfNoBlock_IsRefusedAndSaysWhy) {
  SetRanges onlyIpv4 = TwoRegistries();
  onlyIpv4.ipv6.clear();
  for (SetRanges ranges : {SetRanges{}, onlyIpv4}) {
    const WrittenDocument written =
        Write("CN", ranges.ipv4.empty() ? Family::kBoth : Family::kIpv6, ranges);
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.error.find("would deny everything"), std::string::npos) << written.error;
    EXPECT_EQ(written.text, "");
  }
}

// The names that Capirca's naming files and policies take as a token, and
// those a policy would read otherwise (a number, a word of its own, a DSCP
// value or range) or the naming file would not parse.
TEST(CapircaFormTest, TokenNames_AreThoseThatCapircasPoliciesReadAsTokens) {
  struct Case {
    std::string name;
    const char* problem;
  };
  const Case cases[] = {
      {"CN", nullptr},
      {"EU", nullptr},
      {"BE", nullptr},  // the DSCP value is "be", in lower case
      {"east-asia_2", nullptr},
      {"_CN", nullptr},
      {"Term", nullptr},
      {"term-list", nullptr},
      {"af11-list", nullptr},
      {"af11_be", nullptr},
      {"", kNoCapircaToken},
      {"1A", kNoCapircaToken},
      {"-CN", kNoCapircaToken},
      {"C N", kNoCapircaToken},
      {"CN=1", kNoCapircaToken},
      {"CN#", kNoCapircaToken},
      {"a.b", kNoCapircaToken},
      {"d\xc3\xa9", kNoCapircaToken},
      {"term", kCapircaWord},
      {"source-address", kCapircaWord},
      {"log_name", kCapircaWord},
      {"be", kCapircaWord},
      {"af43", kCapircaWord},
      {"cs7", kCapircaWord},
      {"b101010", kCapircaWord},
      {"be-ef", kCapircaWord},
      {"af11-cs3-list", kCapircaWord},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(FormOf(LineForm::kCapirca).nameProblem(c.name), c.problem) << c.name;
}

}  // namespace
}  // namespace zelvan
