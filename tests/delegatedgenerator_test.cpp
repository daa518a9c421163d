// The made-up delegation files of the benchmarks: the same bytes every time, the
// published names and shapes, and files the engine reads exactly as generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "delegable.h"
#include "delegatedgenerator.h"
#include "denylist.h"
#include "loadsource.h"
#include "recordingtoolkit.h"
#include "showndenylist.h"
#include "sourceslot.h"
#include "splitfields.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using bench::DelegatedGenerator;
using bench::GeneratedFile;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;

// Small enough for the sanitizer build, large enough for every kind of record.
constexpr double kScale = 0.02;

class DelegatedGeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { files_ = new std::vector<GeneratedFile>(Generate(kScale)); }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  static std::vector<GeneratedFile> Generate(double scale) {
    return DelegatedGenerator(scale).Generate();
  }
  static const std::vector<GeneratedFile>& files() { return *files_; }

 private:
  static std::vector<GeneratedFile>* files_;
};

std::vector<GeneratedFile>* DelegatedGeneratorTest::files_ = nullptr;

TEST_F(DelegatedGeneratorTest, SameScaleTwice_GivesSameBytesAndLargerScaleMoreLines) {
  const auto again = Generate(kScale);
  const auto larger = Generate(2 * kScale);
  ASSERT_EQ(files().size(), 5u);
  ASSERT_EQ(again.size(), 5u);
  ASSERT_EQ(larger.size(), 5u);
  for (std::size_t i = 0; i < files().size(); ++i) {
    SCOPED_TRACE(files()[i].fileName);
    EXPECT_EQ(again[i].text, files()[i].text);
    EXPECT_GT(larger[i].lines, files()[i].lines);
  }
}

TEST_F(DelegatedGeneratorTest, EveryFile_HasItsSlotsRegistryNameLineCountAndVersionLine) {
  ASSERT_EQ(files().size(), static_cast<std::size_t>(kSlotCount));
  for (std::size_t i = 0; i < files().size(); ++i) {
    const GeneratedFile& file = files()[i];
    SCOPED_TRACE(file.fileName);
    EXPECT_EQ(file.registry, kSlotInfo[i].registry);
    EXPECT_EQ(file.fileName, kSlotInfo[i].fileName);
    EXPECT_EQ(file.fileName, "delegated-" + file.registry + "-extended-latest");
    EXPECT_EQ(static_cast<std::size_t>(std::count(file.text.begin(), file.text.end(), '\n')),
              file.lines);
    EXPECT_NE(file.text.find("\n2|" + file.registry + "|"), std::string::npos);
  }
}

TEST_F(DelegatedGeneratorTest, CountryCn_IsMostCommonInApnic) {
  ASSERT_EQ(files().size(), 5u);
  EXPECT_GT(files()[1].cnRecords, files()[0].cnRecords);
  EXPECT_GT(files()[1].cnRecords, files()[4].cnRecords);
}

// A record of a special-purpose range would be skipped as invalid, and the
// files would no longer have the shapes the benchmarks measure.
TEST_F(DelegatedGeneratorTest, EveryAddressRecord_IsReadableAndDelegable) {
  ASSERT_EQ(files().size(), 5u);
  for (const GeneratedFile& file : files()) {
    SCOPED_TRACE(file.fileName);
    std::istringstream lines(file.text);
    std::size_t checked[2] = {0, 0};
    std::vector<std::string_view> fields;
    for (std::string line; std::getline(lines, line);) {
      if (SplitFields(line, fields, '|') < 5 || fields[3] == "*") continue;
      if (fields[2] == "ipv4") {
        Ipv4Range range;
        ASSERT_TRUE(ReadIpv4Range(fields[3], fields[4], range)) << line;
        EXPECT_TRUE(IsDelegable(range)) << line << " " << WhyNotDelegable(range);
        ++checked[0];
      } else if (fields[2] == "ipv6") {
        Uint128 address = 0;
        int prefix = 0;
        ASSERT_TRUE(ParseIpv6(fields[3], address) && ReadPrefixLength(fields[4], prefix) &&
                    IsIpv6Block(address, prefix))
            << line;
        const Uint128 last = address | (~Uint128{0} >> prefix);
        EXPECT_TRUE(IsDelegable(address, last)) << line << " " << WhyNotDelegable(address, last);
        ++checked[1];
      }
    }
    EXPECT_GE(checked[0], 20u);
    EXPECT_GE(checked[1], 20u);
  }
}

TEST_F(DelegatedGeneratorTest, WriteOverWrittenFiles_LoadsEveryLineAndSumsTheGeneratedCn) {
  TempDir dir;
  const auto written = DelegatedGenerator(kScale).WriteFiles(dir.path());
  ASSERT_EQ(written.size(), 5u);
  RecordingToolkit toolkit;
  SourceSlots slots;
  std::int64_t expectedSum = 0;
  std::size_t cnRecords = 0;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const GeneratedFile& file = written[static_cast<std::size_t>(slot - 1)];
    SCOPED_TRACE(file.fileName);
    EXPECT_EQ(file.text, files()[static_cast<std::size_t>(slot - 1)].text);
    slots[slot].path = dir / file.fileName;
    LoadSource(slots[slot], toolkit);
    EXPECT_EQ(static_cast<std::size_t>(slots[slot].nBuff), file.lines);
    EXPECT_EQ(slots[slot].length, file.text.size());
    expectedSum += file.cnAddresses;
    cnRecords += file.cnRecords;
  }
  ShownDenyList denyList(slots, toolkit);

  denyList.WriteCommand("CN");

  EXPECT_TRUE(toolkit.boxes.empty());
  EXPECT_EQ(denyList.nSum(), expectedSum);
  std::istringstream deny(ReadFile(dir / "_CN.deny"));
  std::size_t denyLines = 0;
  std::size_t sumLines = 0;
  for (std::string line; std::getline(deny, line);) {
    if (line.rfind("    Deny from ", 0) == 0) ++denyLines;
    if (line.rfind("#  Sum is ", 0) == 0) ++sumLines;
  }
  EXPECT_EQ(sumLines, 5u);
  // Irregular records need more than one block each.
  EXPECT_GT(denyLines, cnRecords);
}

}  // namespace
}  // namespace zelvan
