#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "delegatedgenerator.h"
#include "denylist.h"
#include "filesizelimit.h"
#include "recordingtoolkit.h"
#include "resource.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "sourceslot.h"
#include "sumcheck.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::PointSlotsAt;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;

std::vector<std::string> DenyFiles(const std::string& folder, LineForm form = LineForm::kApache) {
  const std::string extension = FormOf(form).extension;
  std::vector<std::string> names = testing::NamesIn(folder);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& name) {
                               return name.size() < extension.size() ||
                                      name.compare(name.size() - extension.size(), extension.size(),
                                                   extension) != 0;
                             }),
              names.end());
  return names;
}

// The codes of a family's records, read plainly from the files' fields.
std::set<std::string> CodesIn(const std::string& folder, Family family) {
  std::set<std::string> codes;
  for (const SlotInfo& info : kSlotInfo) {
    std::istringstream in(ReadFile(folder + "/" + info.fileName));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '|');)
        fields.push_back(field);
      if (fields.size() < 3 || fields[1].empty() || fields[1] == "*") continue;
      if (!std::all_of(fields[1].begin(), fields[1].end(), [](char c) { return std::isalnum(c); }))
        continue;
      if ((fields[2] == "ipv4" && HasIpv4(family)) || (fields[2] == "ipv6" && HasIpv6(family)))
        codes.insert(fields[1]);
    }
  }
  return codes;
}

struct AllCase {
  const char* name;
  Family family;
  LineForm form;
  bool merge;
  bool generated;  // generated files of today's shape instead of the examples
  bool replace = false;
  // Small pieces cut the files into many, with lines across their borders.
  std::size_t pieceSize = kPieceSize;
  // Every deny file into one folder: each code's five parts in one file.
  bool outFolder = false;
};

void PrintTo(const AllCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteAllTest : public ::testing::TestWithParam<AllCase> {};

TEST_P(WriteAllTest, EachCodesFile_IsWhatItsOwnWriteGives) {
  const AllCase& c = GetParam();
  TempDir all;
  TempDir one;
  for (const TempDir* dir : {&all, &one}) {
    if (c.generated) {
      bench::DelegatedGenerator(0.02).WriteFiles(dir->path());
    } else {
      std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir->path());
    }
  }
  PassOptions options;
  options.family = c.family;
  options.form = c.form;
  options.merge = c.merge;
  const std::string allLists = c.outFolder ? all / "lists" : all.path();
  const std::string oneLists = c.outFolder ? one / "lists" : one.path();
  if (c.outFolder) {
    std::filesystem::create_directory(allLists);
    std::filesystem::create_directory(oneLists);
  }
  RecordingToolkit allToolkit;
  SourceSlots allSlots;
  PointSlotsAt(all, allSlots);
  PassOptions allOptions = options;
  allOptions.replace = c.replace;
  allOptions.pieceSize = c.pieceSize;
  if (c.outFolder) allOptions.outFolder = allLists;
  if (c.replace) testing::WriteFile(allLists + "/_CN.deny", "old\n");
  ShownDenyList(allSlots, allToolkit, allOptions).WriteAll();

  const std::set<std::string> codes = CodesIn(one.path(), c.family);
  ASSERT_GT(codes.size(), 5u);
  RecordingToolkit oneToolkit;
  SourceSlots oneSlots;
  PointSlotsAt(one, oneSlots);
  if (c.outFolder) options.outFolder = oneLists;
  ShownDenyList single(oneSlots, oneToolkit, options);
  std::string summaries;
  for (const std::string& code : codes) {
    single.WriteCommand(code);
    // A form of a file per family: the line names the code's first file.
    const std::string list =
        FormOf(c.form).filePerFamily ? FamilyListName(code, !HasIpv4(c.family)) : code;
    summaries += code + "\t" + allLists + "/_" + list + FormOf(c.form).extension + "\t" +
                 std::to_string(single.nSum());
    if (HasIpv6(c.family)) {
      summaries += "\t";
      single.ipv6Sum().AppendDecimal(summaries);
    }
    summaries += "\r\n";
  }

  EXPECT_TRUE(allToolkit.boxes.empty());
  EXPECT_EQ(DenyFiles(allLists, c.form), DenyFiles(oneLists, c.form));
  for (const std::string& name : DenyFiles(allLists, c.form))
    ASSERT_EQ(ReadFile(allLists + "/" + name), ReadFile(oneLists + "/" + name)) << name;
  EXPECT_EQ(allToolkit.items[kItemLog], summaries);
}

INSTANTIATE_TEST_SUITE_P(
    Data, WriteAllTest,
    ::testing::Values(AllCase{"Examples", Family::kIpv4, LineForm::kApache, false, false},
                      AllCase{"ExamplesBothNginx", Family::kBoth, LineForm::kNginx, false, false},
                      AllCase{"Generated", Family::kIpv4, LineForm::kApache, false, true},
                      AllCase{"GeneratedIpv6Merged", Family::kIpv6, LineForm::kCidr, true, true},
                      AllCase{"GeneratedBoth", Family::kBoth, LineForm::kApache24, false, true},
                      AllCase{"GeneratedReplaced", Family::kBoth, LineForm::kNginx, true, true,
                              true},
                      AllCase{"ExamplesInPiecesOfOneByte", Family::kBoth, LineForm::kApache, false,
                              false, false, 1},
                      AllCase{"GeneratedInSmallPiecesMerged", Family::kBoth, LineForm::kCidr, true,
                              true, true, 1000},
                      AllCase{"GeneratedIntoAnOutFolder", Family::kBoth, LineForm::kApache, false,
                              true, false, 1000, true},
                      AllCase{"GeneratedReplacedInAnOutFolder", Family::kIpv4, LineForm::kNginx,
                              false, true, true, kPieceSize, true},
                      // Pieces enough for every worker: the sets of a code with a
                      // large share of the ranges are cut for all of them.
                      AllCase{"GeneratedBothNftInSmallPieces", Family::kBoth, LineForm::kNft, false,
                              true, false, 1000},
                      AllCase{"GeneratedBothIpsetMergedInAnOutFolder", Family::kBoth,
                              LineForm::kIpset, true, true, false, 1000, true},
                      AllCase{"GeneratedBothJsonInSmallPieces", Family::kBoth, LineForm::kJson,
                              false, true, false, 1000},
                      AllCase{"GeneratedBothCapircaReplacedInAnOutFolder", Family::kBoth,
                              LineForm::kCapirca, false, true, true, kPieceSize, true},
                      AllCase{"GeneratedBothFirewalldInSmallPieces", Family::kBoth,
                              LineForm::kFirewalld, false, true, false, 1000},
                      AllCase{"GeneratedIpv6FirewalldReplaced", Family::kIpv6, LineForm::kFirewalld,
                              true, true, true}),
    [](const auto& test) { return test.param.name; });

// The examples in a fresh folder, for the Writes of every code.
class WriteAllCodesTest : public ::testing::Test {
 protected:
  WriteAllCodesTest() {
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    PointSlotsAt(dir, slots);
  }

  void WriteAll() { ShownDenyList(slots, toolkit, options).WriteAll(); }

  TempDir dir;
  RecordingToolkit toolkit;
  SourceSlots slots;
  PassOptions options;
};

TEST_F(WriteAllCodesTest, OnlyLettersAndDigitsAreCodes_ZzIncluded) {
  testing::WriteFile(dir / "delegated-arin-extended-latest",
                     "2|arin|20261231|4|19830101|20261230|+0000\n"
                     "arin|*|ipv4|*|3|summary\n"
                     "arin||ipv4|9.0.0.0|256|x|available\n"
                     "arin|ZZ|ipv4|9.0.1.0|256|x|reserved\n"
                     "arin|U-S|ipv4|9.0.2.0|256|x|allocated\n"
                     "arin|US|asn|64500|1|x|allocated\n");

  WriteAll();

  const std::vector<std::string> files = DenyFiles(dir.path());
  EXPECT_NE(std::find(files.begin(), files.end(), "_ZZ.deny"), files.end());
  for (const char* absent : {"_.deny", "_U-S.deny", "_*.deny"})
    EXPECT_EQ(std::find(files.begin(), files.end(), absent), files.end()) << absent;
  // AFRINIC's example file has a ZZ record too.
  EXPECT_EQ(ReadFile(dir / "_ZZ.deny"),
            "    Deny from 102.120.0.0/19\n#  Sum is 8192\n#  Sum is 8192\n"
            "    Deny from 9.0.1.0/24\n#  Sum is 8448\n#  Sum is 8448\n#  Sum is 8448\n");
}

TEST_F(WriteAllCodesTest, ReplacingWithASourceThatCannotBeRead_LeavesEveryOldList) {
  std::filesystem::remove(dir / "delegated-lacnic-extended-latest");
  testing::WriteFile(dir / "_CN.deny", "old\n");
  options.replace = true;

  WriteAll();

  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].caption, "file_read");
  EXPECT_EQ(DenyFiles(dir.path()), std::vector<std::string>{"_CN.deny"});
  EXPECT_EQ(ReadFile(dir / "_CN.deny"), "old\n");
}

TEST_F(WriteAllCodesTest, OutFolderFileThatCannotTakeAllItsLines_GetsNoneOfThem) {
  // With an out folder a code's five parts go to its file in one append, so
  // a failure leaves no part of them and the sums count nothing.
  std::filesystem::create_directory(dir / "lists");
  testing::WriteFile(dir / "lists/_CN.deny", "old\n");
  options.outFolder = dir / "lists";

  {
    const testing::FileSizeLimit limit(40);
    WriteAll();
  }

  EXPECT_EQ(ReadFile(dir / "lists/_CN.deny"), "old\n");
  const std::string path = dir / "lists/_CN.deny";
  EXPECT_NE(std::find_if(toolkit.boxes.begin(), toolkit.boxes.end(),
                         [](const auto& box) { return box.text == kDenyWriteFailed; }),
            toolkit.boxes.end());
  EXPECT_NE(toolkit.items[kItemLog].find("CN\t" + path + "\t0\r\n"), std::string::npos)
      << toolkit.items[kItemLog];
  // Every other file holds all five parts, whole, or none of them.
  for (const std::string& name : DenyFiles(dir / "lists")) {
    if (name == "_CN.deny") continue;
    const std::string lines = ReadFile((dir / "lists") + "/" + name);
    if (lines.empty()) continue;
    const testing::SumCheck check = testing::CheckSumLines(lines);
    EXPECT_TRUE(check.ok) << name << ": " << check.problem;
    EXPECT_EQ(check.sumLines, 5) << name;
    EXPECT_TRUE(check.endsWithSum) << name;
  }
}

}  // namespace
}  // namespace zelvan
