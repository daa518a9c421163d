#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "denylist.h"
#include "recordingtoolkit.h"
#include "resource.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(GoldenTest, WriteOverTheExamples_GivesTheExpectedDenyFileAndReports) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  RecordingToolkit toolkit;
  SourceSlots slots;
  for (const SlotInfo& info : kSlotInfo)
    slots[info.slot].path = dir / info.fileName;
  DenyList denyList(slots, toolkit);

  denyList.WriteCommand("CN");

  const std::string golden = ZELVAN_GOLDEN_DIR "/examples-cn/";
  EXPECT_EQ(ReadFile(dir / "_CN.deny"), ReadFile(golden + "_CN.deny"));
  const std::string log =
      ReplaceAll(ReplaceAll(ReadFile(golden + "log.txt"), "\n", "\r\n"), "@DIR@", dir.path());
  EXPECT_EQ(toolkit.items[kItemLog], log);
  EXPECT_TRUE(toolkit.boxes.empty());
}

}  // namespace
}  // namespace zelvan
