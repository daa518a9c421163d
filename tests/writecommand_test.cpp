#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "denylist.h"
#include "passreport.h"
#include "recordingtoolkit.h"
#include "resource.h"
#include "showndenylist.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::Exists;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

// A Write whose slots have no file chosen: each such slot is passed over with
// a notice, and nothing lands in the folder the program runs in.
TEST(WriteCommand, SlotsWithoutAFile_ArePassedOverWithANotice_AndTheSumsStartAnew) {
  TempDir folder;
  SourceSlots slots;
  slots[2].path = folder / SlotInfoOf(2).fileName;
  WriteFile(slots[2].path, "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\n");
  slots[4].path = folder / SlotInfoOf(4).fileName;
  WriteFile(slots[4].path, "lacnic|CN|ipv4|45.0.0.0|512|20140101|allocated\n");
  RecordingToolkit toolkit;
  ShownDenyList denyList(slots, toolkit);

  for (int write = 0; write < 2; ++write) {
    toolkit.notices.clear();
    denyList.WriteCommand("CN");
    EXPECT_EQ(toolkit.notices,
              (std::vector<std::string>{SkippedSlotNotice("delegated-afrinic-extended-latest"),
                                        SkippedSlotNotice("delegated-arin-extended-latest"),
                                        SkippedSlotNotice("delegated-ripencc-extended-latest")}));
    EXPECT_EQ(denyList.nSum(), 768) << "write " << write;
  }
  EXPECT_TRUE(toolkit.boxes.empty());
  EXPECT_EQ(ReadFile(folder / "_CN.deny"),
            std::string("    Deny from 1.0.1.0/24\n#  Sum is 256\n"
                        "    Deny from 45.0.0.0/23\n#  Sum is 768\n")
                .append("    Deny from 1.0.1.0/24\n#  Sum is 256\n"
                        "    Deny from 45.0.0.0/23\n#  Sum is 768\n"));
  EXPECT_FALSE(Exists("_CN.deny"));
}

TEST(WriteCommand, NoFileChosenAnywhere_WritesNothingAndSaysSoForEachSlot) {
  SourceSlots slots;
  RecordingToolkit toolkit;
  ShownDenyList denyList(slots, toolkit);
  denyList.WriteCommand("CN");
  EXPECT_EQ(toolkit.notices.size(), 5u);
  EXPECT_EQ(toolkit.notices.back(), SkippedSlotNotice("delegated-ripencc-extended-latest"));
  EXPECT_TRUE(toolkit.boxes.empty());
  EXPECT_EQ(toolkit.items[kItemLog], "");
  EXPECT_FALSE(Exists("_CN.deny"));
}

}  // namespace
}  // namespace zelvan
