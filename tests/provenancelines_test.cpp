#include <gtest/gtest.h>

#include <string>

#include "forms.h"

namespace zelvan {
namespace {

Provenance OneFile(const std::string& name) {
  Provenance provenance;
  provenance.program = "zelvan-deny 1.0.0.1";
  provenance.time = "2026-12-31T03:41:07Z";
  ProvenanceFile file;
  file.name = name;
  file.header = true;
  file.registry = "apnic";
  file.serial = "2026--12";
  file.endDate = "20261230";
  file.records = "12";
  provenance.files = {file};
  return provenance;
}

// A comment syntax that some text would end early (XML's "--") gets that
// text mended in every line, wherever it stands; other comments keep all.
TEST(ProvenanceLinesTest, TextTheCommentsCannotHold_IsMendedInEachLine) {
  struct Case {
    const char* name;
    const char* forbidden;
    const char* line;  // the file's line
  };
  const Case cases[] = {
      {"a--b", "--", "<!--   a-?b: apnic, serial 2026-?12, records to 20261230, 12 records -->"},
      {"a---b", "--", "<!--   a-?-b: apnic, serial 2026-?12, records to 20261230, 12 records -->"},
      {"--", "--", "<!--   -?: apnic, serial 2026-?12, records to 20261230, 12 records -->"},
      {"a--b", "", "<!--   a--b: apnic, serial 2026--12, records to 20261230, 12 records -->"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProvenanceLines(OneFile(c.name), "<!--", " -->", c.forbidden),
              "<!-- Written by zelvan-deny 1.0.0.1 at 2026-12-31T03:41:07Z from: -->\n" +
                  std::string(c.line) + "\n")
        << c.name << " " << c.forbidden;
  }
}

}  // namespace
}  // namespace zelvan
