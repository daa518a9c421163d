#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "denylist.h"
#include "recordingtoolkit.h"
#include "resource.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::PointSlotsAt;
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
  PointSlotsAt(dir, slots);
  ShownDenyList denyList(slots, toolkit);

  denyList.WriteCommand("CN");

  const std::string golden = ZELVAN_GOLDEN_DIR "/examples-cn/";
  EXPECT_EQ(ReadFile(dir / "_CN.deny"), ReadFile(golden + "_CN.deny"));
  const std::string log =
      ReplaceAll(ReplaceAll(ReadFile(golden + "log.txt"), "\n", "\r\n"), "@DIR@", dir.path());
  EXPECT_EQ(toolkit.items[kItemLog], log);
  EXPECT_TRUE(toolkit.boxes.empty());
}

// Every form and family over the examples; the window's own output (IPv4,
// apache) is the file above.
TEST(GoldenTest, EveryFormAndFamily_GivesItsExpectedDenyFile) {
  const std::pair<const char*, Family> families[] = {
      {"ipv4", Family::kIpv4}, {"ipv6", Family::kIpv6}, {"both", Family::kBoth}};
  const std::pair<const char*, LineForm> forms[] = {{"apache", LineForm::kApache},
                                                    {"apache24", LineForm::kApache24},
                                                    {"nginx", LineForm::kNginx},
                                                    {"cidr", LineForm::kCidr}};
  for (const auto& [familyName, family] : families) {
    for (const auto& [formName, form] : forms) {
      const std::string name = std::string(familyName) + "-" + formName;
      TempDir dir;
      std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
      RecordingToolkit toolkit;
      SourceSlots slots;
      PointSlotsAt(dir, slots);
      PassOptions options;
      options.family = family;
      options.form = form;
      ShownDenyList denyList(slots, toolkit, options);

      denyList.WriteCommand("CN");

      const std::string golden = name == "ipv4-apache"
                                     ? ZELVAN_GOLDEN_DIR "/examples-cn/_CN.deny"
                                     : ZELVAN_GOLDEN_DIR "/examples-cn-forms/" + name + ".deny";
      EXPECT_EQ(ReadFile(dir / "_CN.deny"), ReadFile(golden)) << name;
      EXPECT_TRUE(toolkit.boxes.empty()) << name;
    }
  }
}

}  // namespace
}  // namespace zelvan
