#include "browsesource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cmyfile.h"
#include "recordingtoolkit.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using ::testing::ElementsAre;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "lacnic|BR|ipv4|200.0.0." + std::to_string(i) + "|256|20000101|allocated\n";
  return text;
}

TEST(ChooseFile, StartsInTheFolderOfThePath_OrOffersAPathWithoutFolderAsTheFileName) {
  struct Case {
    std::string path, folder, fileName;
  };
  const Case cases[] = {
      {"/data/rir/delegated-apnic-extended-latest", "/data/rir/", ""},
      {"/delegated-apnic-extended-latest", "/", ""},
      {"/data/rir/", "/data/rir/", ""},
      {"", "", ""},  // the system picks the folder
      {"delegated-arin-extended-latest", "", "delegated-arin-extended-latest"},
      {"a\\b", "", "a\\b"},  // a backslash separates nothing here
      {std::string(2000, 'd') + "/f", std::string(2000, 'd') + "/", ""},
  };
  for (const Case& c : cases) {
    RecordingToolkit toolkit;
    CMyFile file(c.path, toolkit);
    EXPECT_EQ(file.ChooseFile(), "");
    ASSERT_EQ(toolkit.requests.size(), 1u);
    EXPECT_EQ(toolkit.requests[0].initialFolder, c.folder) << c.path;
    EXPECT_EQ(toolkit.requests[0].initialFileName, c.fileName) << c.path;
    EXPECT_EQ(file.path(), c.path);  // a cancel keeps the path
  }
}

TEST(ChooseFile, OffersTheTitleAndTheThreeFilters_TheFirstListingEveryFile) {
  RecordingToolkit toolkit;
  CMyFile file("/data/x", toolkit);
  file.ChooseFile();
  ASSERT_EQ(toolkit.requests.size(), 1u);
  const OpenFileRequest& request = toolkit.requests[0];
  EXPECT_EQ(request.title, "Tessary ユーティリティ");
  ASSERT_EQ(request.filters.size(), 3u);
  EXPECT_EQ(request.filters[0].shown, "全てのファイル(*.*)");
  EXPECT_THAT(request.filters[0].patterns, ElementsAre("*"));
  EXPECT_EQ(request.filters[1].shown, "テキストファイル(*.txt)");
  EXPECT_THAT(request.filters[1].patterns, ElementsAre("*.txt"));
  EXPECT_EQ(request.filters[2].shown, "ソースファイル(*.c*;*.h*)");
  EXPECT_THAT(request.filters[2].patterns, ElementsAre("*.c*", "*.h*"));
  EXPECT_EQ(request.selectedFilter, 0u);
  EXPECT_TRUE(request.fileMustExist);
}

TEST(ChooseFile, Choice_BecomesThePathAndIsReturned_WhateverItsLength) {
  RecordingToolkit toolkit;
  const std::string chosen = "/" + std::string(4000, 'p') + "/delegated-lacnic-extended-latest";
  toolkit.nextFileName = chosen;
  CMyFile file("/old/path", toolkit);
  EXPECT_EQ(file.ChooseFile(), chosen);
  EXPECT_EQ(file.path(), chosen);
}

class BrowseSourceTest : public ::testing::Test {
 protected:
  TempDir dir;
  RecordingToolkit toolkit;
  SourceSlots slots;
};

TEST_F(BrowseSourceTest, Choice_StoresThePathInSlotEditAndSettings_ThenLoadsAndShowsTheCountAlone) {
  const std::string path = dir / "delegated-lacnic-extended-latest";
  WriteFile(path, Lines(10));
  slots[4].path = "/old/delegated-lacnic-extended-latest";
  toolkit.items[1001] = "earlier reports\r\n";
  toolkit.nextFileName = path;

  BrowseSource(slots, 4, toolkit);

  EXPECT_EQ(toolkit.requests.at(0).initialFolder, "/old/");
  EXPECT_EQ(slots[4].path, path);
  EXPECT_EQ(slots[4].nBuff, 10);
  EXPECT_THAT(toolkit.calls, ElementsAre("GetOpenFileName", "SetDlgItemText 1016 " + path,
                                         "WriteProfileString Search txtInPath4 " + path,
                                         "SetDlgItemText 1001 nBuff4 = 10"));
  EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(BrowseSourceTest, UnreadableChoice_StaysStored_ShowsTheOpenFailureThenCountZero) {
  const std::string path = dir / "removed-after-the-choice";
  toolkit.nextFileName = path;

  BrowseSource(slots, 4, toolkit);

  EXPECT_EQ(slots[4].path, path);
  EXPECT_EQ(slots[4].nBuff, 0);
  EXPECT_THAT(toolkit.calls, ElementsAre("GetOpenFileName", "SetDlgItemText 1016 " + path,
                                         "WriteProfileString Search txtInPath4 " + path,
                                         "MessageBox file_read", "SetDlgItemText 1001 nBuff4 = 0"));
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_EQ(toolkit.boxes[0].text, path + "\r\n\r\nI failed in file opening.");
  EXPECT_EQ(toolkit.boxes[0].owner, BoxOwner::kNone);
}

TEST_F(BrowseSourceTest, Cancel_ChangesNothingAndReloadsNothing) {
  const std::string path = dir / "delegated-apnic-extended-latest";
  WriteFile(path, Lines(3));
  slots[2].path = path;
  toolkit.items[1001] = "earlier reports\r\n";
  toolkit.items[1012] = "typed by hand";
  toolkit.nextFileName = path;
  BrowseSource(slots, 2, toolkit);
  ASSERT_EQ(slots[2].nBuff, 3);
  const char* buffer = slots[2].buffer.get();
  toolkit.items[1001] = "earlier reports\r\n";
  toolkit.items[1012] = "typed by hand";
  toolkit.calls.clear();
  toolkit.profile.clear();
  WriteFile(path, Lines(7));  // a reload would find seven lines

  toolkit.nextFileName.reset();
  BrowseSource(slots, 2, toolkit);

  EXPECT_THAT(toolkit.calls, ElementsAre("GetOpenFileName"));
  EXPECT_EQ(toolkit.requests.back().initialFolder, dir.path() + "/");
  EXPECT_EQ(slots[2].path, path);
  EXPECT_EQ(slots[2].nBuff, 3);
  EXPECT_EQ(slots[2].buffer.get(), buffer);
  EXPECT_EQ(toolkit.items[1001], "earlier reports\r\n");
  EXPECT_EQ(toolkit.items[1012], "typed by hand");
  EXPECT_TRUE(toolkit.profile.empty());
}

TEST_F(BrowseSourceTest, EachSlot_UsesItsOwnEditSettingsKeyAndLogText) {
  struct Case {
    int slot, edit;
    const char* key;
    const char* log;
  };
  const Case cases[] = {
      {1, 1002, "Search/txtInPath", "nBuff = 2"},   {2, 1012, "Search/txtInPath2", "nBuff2 = 2"},
      {3, 1014, "Search/txtInPath3", "nBuff3 = 2"}, {4, 1016, "Search/txtInPath4", "nBuff4 = 2"},
      {5, 1018, "Search/txtInPath5", "nBuff5 = 2"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / ("source" + std::to_string(c.slot));
    WriteFile(path, Lines(2));
    RecordingToolkit slotToolkit;
    slotToolkit.nextFileName = path;
    BrowseSource(slots, c.slot, slotToolkit);
    EXPECT_EQ(slotToolkit.items[c.edit], path) << c.slot;
    EXPECT_EQ(slotToolkit.profile[c.key], path) << c.slot;
    EXPECT_EQ(slotToolkit.items[1001], c.log);
    EXPECT_EQ(slotToolkit.items.size(), 2u) << c.slot;
  }
}

TEST_F(BrowseSourceTest, ChoosingTheCurrentFileAgain_ReloadsItAndShowsTheNewCount) {
  const std::string path = dir / "delegated-arin-extended-latest";
  WriteFile(path, Lines(4));
  toolkit.nextFileName = path;
  BrowseSource(slots, 3, toolkit);
  ASSERT_EQ(toolkit.items[1001], "nBuff3 = 4");
  WriteFile(path, Lines(4711));

  BrowseSource(slots, 3, toolkit);

  EXPECT_EQ(toolkit.requests.back().initialFolder, dir.path() + "/");
  EXPECT_EQ(slots[3].nBuff, 4711);
  EXPECT_EQ(toolkit.items[1001], "nBuff3 = 4711");
}

}  // namespace
}  // namespace zelvan
