#include "registryheader.h"

#include <gtest/gtest.h>

#include <string>

#include "tempdir.h"

namespace zelvan {
namespace {

struct HeaderCase {
  const char* name;
  const char* text;
  bool found;
  const char* registry;
  const char* serial;
  const char* records;
  const char* endDate;
};

const HeaderCase kHeaderCases[] = {
    {"plain", "2|apnic|20261231|189994|19830613|20261230|+1000\n", true, "apnic", "20261231",
     "189994", "20261230"},
    {"after comments and blanks", "# made today\n\n  \n2.3|arin|1767225600|7|x|20261230|-0500\n",
     true, "arin", "1767225600", "7", "20261230"},
    {"crlf", "2|lacnic|20261231|7|19830101|20261230|+0000\r\n", true, "lacnic", "20261231", "7",
     "20261230"},
    {"hostile fields cut to words", "2|ap}nic;|2026$(id)1231|1 2|x|`20261230`|+0\n", true, "apnic",
     "2026id1231", "12", "20261230"},
    {"a record first", "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\n", false, "", "", "", ""},
    {"too few fields", "2|apnic|20261231|12\n", false, "", "", "", ""},
    {"version 3", "3|apnic|20261231|12|x|20261230|+0\n", false, "", "", "", ""},
    {"line not ended", "2|apnic|20261231|12|x|20261230|+0", false, "", "", "", ""},
    {"only comments", "# nothing\n", false, "", "", "", ""},
    {"empty", "", false, "", "", "", ""},
};

TEST(RegistryHeaderTest, Table_GivesTheHeaderOfTheFirstLineThatCounts) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.name);
    const std::optional<RegistryHeader> header = ParseRegistryHeader(c.text);
    ASSERT_EQ(header.has_value(), c.found);
    if (!header) continue;
    EXPECT_EQ(header->registry, c.registry);
    EXPECT_EQ(header->serial, c.serial);
    EXPECT_EQ(header->records, c.records);
    EXPECT_EQ(header->endDate, c.endDate);
  }
}

TEST(RegistryHeaderTest, LongField_IsCutAndNoLineFeedGetsThrough) {
  const std::string text = "2|" + std::string(100, 'a') + "|1|2|3|4|5\n";
  const std::optional<RegistryHeader> header = ParseRegistryHeader(text);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->registry, std::string(32, 'a'));
}

TEST(RegistryHeaderTest, Files_ReadOnlyRegularFilesWithAHeader) {
  testing::TempDir dir;
  testing::WriteFile(dir / "good",
                     "#\n2|afrinic|20261231|9|19830101|20261230|+0000\nafrinic|...\n");
  testing::WriteFile(dir / "none", "afrinic|ZA|ipv4|1.0.0.0|256|20110414|allocated\n");
  const std::optional<RegistryHeader> good = ReadRegistryHeader(dir / "good");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->registry, "afrinic");
  EXPECT_FALSE(ReadRegistryHeader(dir / "none"));
  EXPECT_FALSE(ReadRegistryHeader(dir / "missing"));
  EXPECT_FALSE(ReadRegistryHeader(dir.path()));
}

}  // namespace
}  // namespace zelvan
