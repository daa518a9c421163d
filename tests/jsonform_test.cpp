#include "jsonform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documentfixture.h"
#include "ipv6record.h"
#include "setform.h"

namespace zelvan {
namespace {

using testing::kTwoRegistriesSum6;
using testing::TwoFiles;
using testing::TwoRegistries;

const char* const kBlocks4 =
    "  \"ipv4\": [\n"
    "    \"1.0.0.0/31\",\n"
    "    \"1.0.0.2/32\",\n"
    "    \"1.0.2.0/23\"\n"
    "  ],\n";
const char* const kBlocks6 =
    "  \"ipv6\": [\n"
    "    \"2001:200::/23\",\n"
    "    \"2001:400::/23\"\n"
    "  ],\n";
TEST(JsonFormTest, Document_HoldsEachWrittenFamilysMergedBlocksItsSumsAndTheProvenanceWhenGiven) {
  struct Case {
    const char* what;
    std::string name;
    Family family;
    bool provenance;
    bool empty;  // no records at all
    std::string text;
    SetElements elements;
  };
  const std::string provenanceLine =
      "  \"provenance\": {\"program\": \"zelvan-deny 1.0.0.1\", \"time\": "
      "\"2026-12-31T03:41:07Z\", \"files\": [{\"name\": \"delegated-apnic-extended-latest\", "
      "\"registry\": \"apnic\", \"serial\": \"20261231\", \"records_to\": \"20261230\", "
      "\"records\": \"12\"}, {\"name\": \"gone\"}]},\n";
  const Case cases[] = {
      {"IPv4 only",
       "CN",
       Family::kIpv4,
       false,
       false,
       std::string("{\n  \"list\": \"CN\",\n") + kBlocks4 + "  \"sums\": {\"ipv4\": 515}\n}\n",
       {3, 0}},
      {"IPv6 only",
       "CN",
       Family::kIpv6,
       false,
       false,
       std::string("{\n  \"list\": \"CN\",\n") + kBlocks6 + "  \"sums\": {\"ipv6\": \"" +
           kTwoRegistriesSum6 + "\"}\n}\n",
       {0, 2}},
      {"both, a --name list, replaced",
       "EAST",
       Family::kBoth,
       true,
       false,
       "{\n" + provenanceLine + "  \"list\": \"EAST\",\n" + kBlocks4 + kBlocks6 +
           "  \"sums\": {\"ipv4\": 515, \"ipv6\": \"" + kTwoRegistriesSum6 + "\"}\n}\n",
       {3, 2}},
      {"both, no records",
       "ZZ",
       Family::kBoth,
       false,
       true,
       "{\n  \"list\": \"ZZ\",\n  \"ipv4\": [],\n  \"ipv6\": [],\n"
       "  \"sums\": {\"ipv4\": 0, \"ipv6\": \"0\"}\n}\n",
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRanges ranges = c.empty ? SetRanges{} : TwoRegistries();
    const Provenance provenance = TwoFiles();
    SetElements elements{99, 99};
    DocumentCounts counts;
    const DocumentRequest request{c.name,  c.family,  ranges, c.provenance ? &provenance : nullptr,
                                  nullptr, &elements, &counts};
    std::vector<std::string> pieces = {"left over"};
    std::string error;

    ASSERT_TRUE(WriteJsonDocument(request, pieces, &error)) << error;

    std::string text;
    for (const std::string& piece : pieces)
      text += piece;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(elements.ipv4, c.elements.ipv4);
    EXPECT_EQ(elements.ipv6, c.elements.ipv6);
    EXPECT_EQ(counts.ipv4, c.empty || !HasIpv4(c.family) ? 0 : 515);
    std::string ipv6;
    counts.ipv6.AppendDecimal(ipv6);
    EXPECT_EQ(ipv6, c.empty || !HasIpv6(c.family) ? "0" : kTwoRegistriesSum6);
    // What --replace's limits and its unchanged test read of it.
    const ListedSums sums = JsonSums(text, text);
    EXPECT_EQ(sums.ipv4.has_value(), HasIpv4(c.family));
    EXPECT_EQ(sums.ipv6.has_value(), HasIpv6(c.family));
    EXPECT_EQ(JsonProvenanceLength(text), c.provenance ? 2 + provenanceLine.size() : 0);
  }
}

TEST(JsonFormTest, JsonString_EscapesQuotesBackslashesAndControlsAndMendsBytesThatAreNoUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"CN", "\"CN\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\lists\\", "\"C:\\\\lists\\\\\""},
      {"a\nb\tc\x01\x1f", "\"a\\u000ab\\u0009c\\u0001\\u001f\""},
      {"\x7f/", "\"\x7f/\""},
      // UTF-8 as it is, up to four bytes a character.
      {"d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xf0\x9f\x98\x80",
       "\"d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xf0\x9f\x98\x80\""},
      // A Latin-1 name, a cut sequence, an overlong '/', a surrogate, past
      // U+10FFFF and a lone continuation byte: each byte that is no UTF-8 as
      // U+FFFD, so that every reader takes the document.
      {"d\xe9l\xe9gu\xe9", "\"d\\ufffdl\\ufffdgu\\ufffd\""},
      {"\xe6\x97", "\"\\ufffd\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"\x80z", "\"\\ufffdz\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JsonString(c.text), c.json) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace zelvan
