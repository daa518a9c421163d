#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "denylist.h"
#include "filesizelimit.h"
#include "recordingtoolkit.h"
#include "showndenylist.h"
#include "slotfolder.h"
#include "sourceslot.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ShownDenyList;

using testing::NamesIn;
using testing::PointSlotsAt;
using testing::ReadFile;
using testing::RecordingToolkit;
using testing::TempDir;
using testing::WriteFile;

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The examples in a fresh folder, and a Write that replaces its deny files.
class ReplaceTest : public ::testing::Test {
 protected:
  ReplaceTest() {
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    PointSlotsAt(dir, slots);
    options.replace = true;
  }

  void Write(const std::string& code = "CN") {
    ShownDenyList denyList(slots, toolkit, options);
    denyList.WriteCommand(code);
  }

  std::string Golden() const { return ReadFile(ZELVAN_GOLDEN_DIR "/examples-cn/_CN.deny"); }

  TempDir dir;
  SourceSlots slots;
  RecordingToolkit toolkit;
  PassOptions options;
};

TEST_F(ReplaceTest, OldFile_HoldsExactlyOneWriteAfterwardsWithItsModeKept) {
  const std::string deny = dir / "_CN.deny";
  WriteFile(deny, "    Deny from 9.9.9.0/24\n#  Sum is 256\n");
  ::chmod(deny.c_str(), 0640);
  const std::vector<std::string> before = NamesIn(dir.path());

  Write();
  Write();

  EXPECT_TRUE(toolkit.boxes.empty());
  EXPECT_EQ(ReadFile(deny), Golden());
  EXPECT_EQ(ModeOf(deny), 0640u);
  EXPECT_EQ(NamesIn(dir.path()), before);
}

TEST_F(ReplaceTest, NewFiles_GetTheModeThatTheUmaskLeaves_AlsoWhenWrittenSideBySide) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  for (const Case c : {Case{022, 0644}, Case{077, 0600}}) {
    TempDir all;
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, all.path());
    SourceSlots allSlots;
    PointSlotsAt(all, allSlots);
    std::filesystem::remove(dir / "_CN.deny");
    const mode_t old = ::umask(c.umask);
    Write();
    // --all puts many new files in place at once, on several threads.
    ShownDenyList(allSlots, toolkit, options).WriteAll();
    ::umask(old);

    EXPECT_TRUE(toolkit.boxes.empty());
    EXPECT_EQ(ReadFile(dir / "_CN.deny"), Golden());
    EXPECT_EQ(ModeOf(dir / "_CN.deny"), c.mode) << std::oct << c.umask;
    std::size_t lists = 0;
    for (const std::string& name : NamesIn(all.path())) {
      if (name[0] != '_') continue;
      ++lists;
      EXPECT_EQ(ModeOf(all / name), c.mode) << name << " under umask " << std::oct << c.umask;
    }
    EXPECT_GT(lists, 5u);
  }
}

TEST_F(ReplaceTest, AnyFailure_LeavesTheOldFileUntouchedAndNoNewFile) {
  const std::string deny = dir / "_CN.deny";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> undo;
  };
  int held = -1;
  std::optional<testing::FileSizeLimit> limit;
  const Case cases[] = {
      {"MissingSource", [&] { std::filesystem::rename(slots[3].path, dir / "arin.gone"); },
       [&] { std::filesystem::rename(dir / "arin.gone", slots[3].path); }},
      {"HeldLock",
       [&] {
         held = ::open(deny.c_str(), O_RDONLY);
         ::flock(held, LOCK_EX);
       },
       [&] { ::close(held); }},
      {"FullDisk", [&] { limit.emplace(200); }, [&] { limit.reset(); }},
  };
  for (const Case& c : cases) {
    WriteFile(deny, "old\n");
    const ino_t inode = InodeOf(deny);
    const std::vector<std::string> before = NamesIn(dir.path());
    for (SourceSlot* slot : {&slots[1], &slots[2], &slots[3], &slots[4], &slots[5]})
      slot->nBuff = 0;
    toolkit.boxes.clear();

    c.make();
    Write();
    c.undo();

    EXPECT_FALSE(toolkit.boxes.empty()) << c.name;
    EXPECT_EQ(ReadFile(deny), "old\n") << c.name;
    EXPECT_EQ(InodeOf(deny), inode) << c.name;
    EXPECT_EQ(NamesIn(dir.path()), before) << c.name;
  }
}

TEST_F(ReplaceTest, OutFolder_GetsAllFiveParts_AndNothingGoesBesideTheSources) {
  TempDir out;
  TempDir other;
  // Slot 4 elsewhere: its part still goes to the one file in the out folder.
  std::filesystem::rename(slots[4].path, other / "lacnic");
  slots[4].path = other / "lacnic";
  options.outFolder = out.path();
  const std::vector<std::string> sources = NamesIn(dir.path());

  Write();

  EXPECT_TRUE(toolkit.boxes.empty());
  EXPECT_EQ(ReadFile(out / "_CN.deny"), Golden());
  EXPECT_EQ(NamesIn(out.path()), std::vector<std::string>{"_CN.deny"});
  EXPECT_EQ(NamesIn(dir.path()), sources);
  EXPECT_EQ(NamesIn(other.path()), std::vector<std::string>{"lacnic"});
}

TEST_F(ReplaceTest, LinkToTheDenyFile_StaysALinkToTheNewList) {
  TempDir lists;
  WriteFile(lists / "_CN.deny", "old\n");
  std::filesystem::create_symlink(lists / "_CN.deny", dir / "_CN.deny");

  Write();

  EXPECT_TRUE(std::filesystem::is_symlink(dir / "_CN.deny"));
  EXPECT_EQ(ReadFile(lists / "_CN.deny"), Golden());
  EXPECT_EQ(NamesIn(lists.path()), std::vector<std::string>{"_CN.deny"});
}

}  // namespace
}  // namespace zelvan
