#ifndef ZELVAN_TESTS_DOCUMENTFIXTURE_H
#define ZELVAN_TESTS_DOCUMENTFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forms.h"
#include "ipv6record.h"
#include "setform.h"

namespace zelvan::testing {

inline Ipv4Range Range4(std::uint32_t first, std::uint32_t last) {
  Ipv4Range range;
  range.first = first;
  range.last = last;
  return range;
}

inline Ipv6Range Block6(const char* address, int prefix) {
  Uint128 first = 0;
  EXPECT_TRUE(ParseIpv6(address, first)) << address;
  Ipv6Range range;
  range.first = first;
  range.last = first + ((Uint128{1} << (128 - prefix)) - 1);
  return range;
}

// Two registries' records of one list: overlapping, touching across the
// registries and apart, so that a document's blocks are their merge:
// 1.0.0.0/31, 1.0.0.2/32 and 1.0.2.0/23 (515 addresses); 2001:200::/23 and
// 2001:400::/23.
inline SetRanges TwoRegistries() {
  SetRanges ranges;
  ranges.ipv4 = {{Range4(0x01000200, 0x010002FF)},
                 {Range4(0x01000000, 0x01000002), Range4(0x01000300, 0x010003FF),
                  Range4(0x01000280, 0x010002FF)}};
  ranges.ipv6 = {{Block6("2001:200::", 23)}, {Block6("2001:400::", 23), Block6("2001:380::", 25)}};
  return ranges;
}
inline constexpr const char* kTwoRegistriesSum6 = "81129638414606681695789005144064";  // two /23

// A replaced list's provenance: APNIC's file, by `apnicName`, with its
// header, and a file without one.
inline Provenance TwoFiles(const std::string& apnicName = "delegated-apnic-extended-latest") {
  Provenance provenance;
  provenance.program = "zelvan-deny 1.0.0.1";
  provenance.time = "2026-12-31T03:41:07Z";
  ProvenanceFile apnic;
  apnic.name = apnicName;
  apnic.header = true;
  apnic.registry = "apnic";
  apnic.serial = "20261231";
  apnic.endDate = "20261230";
  apnic.records = "12";
  ProvenanceFile gone;
  gone.name = "gone";
  provenance.files = {apnic, gone};
  return provenance;
}

// What a document's writer made of a request, and what it counted.
struct WrittenDocument {
  bool ok = false;
  std::string text;
  std::string error;
  SetElements elements;
  DocumentCounts counts;
};

using DocumentWriter = bool (*)(const DocumentRequest& request, std::vector<std::string>& pieces,
                                std::string* error);

inline WrittenDocument WriteDocumentWith(DocumentWriter writer, const std::string& name,
                                         Family family, SetRanges ranges,
                                         const Provenance* provenance = nullptr) {
  WrittenDocument written;
  std::vector<std::string> pieces;
  const DocumentRequest request{
      name, family, ranges, provenance, nullptr, &written.elements, &written.counts};
  written.ok = writer(request, pieces, &written.error);
  for (const std::string& piece : pieces)
    written.text += piece;
  return written;
}

}  // namespace zelvan::testing

#endif  // ZELVAN_TESTS_DOCUMENTFIXTURE_H
