#include "denyfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "forms.h"
#include "needsroot.h"
#include "shellquote.h"
#include "tempdir.h"
#include "temporaryfiles.h"

namespace zelvan {
namespace {

using testing::Exists;
using testing::kOtherGroup;
using testing::kOtherUser;
using testing::NamesIn;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct stat StatOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

void MakeOld(const std::string& path) {
  const timeval hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::lutimes(path.c_str(), hourAgo);
}

TEST(ShellQuoteTest, QuotesWhatCouldSplitALineOrAField) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  const Case cases[] = {
      {"/srv/www/_CN.deny", "/srv/www/_CN.deny"},
      {"/srv/データ/_CN.deny", "/srv/データ/_CN.deny"},
      {"/srv/a b/_CN.deny", "'/srv/a b/_CN.deny'"},
      {"/srv/a\nb", "'/srv/a'$'\\n''b'"},
      {"a\tb", "'a'$'\\t''b'"},
      {"\x01", "$'\\001'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShellQuote(c.text), c.quoted) << c.text;
}

TEST(DenyFileTest, Open_CutsAnUnfinishedLastLineBackToTheLastWholeOne) {
  struct Case {
    const char* name;
    std::string content;
    std::string kept;
  };
  const std::string longTail(100000, '1');
  const Case cases[] = {
      {"MidLine", "    Deny from 1.0.1.0/24\n    Deny from 1.11.", "    Deny from 1.0.1.0/24\n"},
      {"NoLineAtAll", "#  Sum is 0", ""},
      {"TailLongerThanOneRead", "#  Sum is 0\n" + longTail, "#  Sum is 0\n"},
      {"Whole", "    Deny from 1.0.1.0/24\n", "    Deny from 1.0.1.0/24\n"},
      {"Empty", "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "_CN.deny";
    WriteFile(path, c.content);

    DenyFile file;
    ASSERT_TRUE(file.Open(path)) << c.name << ": " << file.error();
    EXPECT_EQ(file.cutBack(), static_cast<off_t>(c.content.size() - c.kept.size())) << c.name;
    ASSERT_TRUE(file.Write("#  Sum is 0\n"));
    ASSERT_TRUE(file.Close());

    EXPECT_EQ(ReadFile(path), c.kept + "#  Sum is 0\n") << c.name;
  }
}

// The lock is taken after the open: a replacement that lands in between must
// not leave the append writing into the file it took the place of.
TEST(DenyFileTest, ReplacedBetweenOpenAndLock_AppendGoesIntoTheNewList) {
  TempDir dir;
  const std::string path = dir / "_CN.deny";
  WriteFile(path, "old\n");
  bool replaced = false;
  DenyFile append;
  append.SetBeforeLockForTest([&] {
    if (replaced) return;
    replaced = true;
    DenyFile replacement;
    ASSERT_TRUE(replacement.OpenReplacement(path)) << replacement.error();
    ASSERT_TRUE(replacement.Write("new\n"));
    ASSERT_TRUE(replacement.Commit());
  });

  ASSERT_TRUE(append.Open(path)) << append.error();
  ASSERT_TRUE(append.Write("appended\n"));
  ASSERT_TRUE(append.Close());

  EXPECT_TRUE(replaced);
  EXPECT_EQ(ReadFile(path), "new\nappended\n");
}

TEST(DenyFileTest, Replacement_NeverCarriesSetIdBits) {
  TempDir dir;
  const std::string path = dir / "_CN.deny";
  WriteFile(path, "old\n");
  ASSERT_EQ(::chmod(path.c_str(), 06755), 0);

  DenyFile file;
  ASSERT_TRUE(file.OpenReplacement(path)) << file.error();
  ASSERT_TRUE(file.Write("new\n"));
  ASSERT_TRUE(file.Commit());

  EXPECT_EQ(StatOf(path).st_mode & 07777, 0755u);
  EXPECT_EQ(ReadFile(path), "new\n");
}

TEST(DenyFileTest, ReplacementNotCommitted_LeavesNoFileBehind) {
  TempDir dir;
  const std::string path = dir / "_CN.deny";
  WriteFile(path, "old\n");
  {
    DenyFile file;
    ASSERT_TRUE(file.OpenReplacement(path));
    ASSERT_TRUE(file.Write("new\n"));
    EXPECT_EQ(NamesIn(dir.path()).size(), 2u);
  }
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"_CN.deny"});
  EXPECT_EQ(ReadFile(path), "old\n");
}

TEST(LeftoverSweepTest, ReplacementNames_OfEveryFormAndNoOther) {
  struct Case {
    const char* name;
    bool replacement;
  };
  const Case cases[] = {
      {"._CN.deny.Ab3xZ9", true},  {"._CN.geo.Ab3xZ9", true},  {"._CN.nft.Ab3xZ9", true},
      {"._CN.ipset.Ab3xZ9", true}, {"._CN.deny.Ab3xZ", false}, {"._CN.deny.Ab3x-9", false},
      {"_CN.deny.Ab3xZ9", false},  {"._CN.txt.Ab3xZ9", false}, {"._.deny", false},
      {"._CN.deny", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsReplacementName(c.name), c.replacement) << c.name;
  // Every row of the table, a document's file of a family too.
  for (const Form& form : Forms()) {
    for (const std::string list : {"_CN", "_CN_v4", "_EAST_v6"}) {
      const std::string name = "." + list + form.extension + ".Ab3xZ9";
      EXPECT_TRUE(IsReplacementName(name)) << name;
      EXPECT_FALSE(IsReplacementName(name.substr(0, name.size() - 1))) << name;
    }
  }
}

TEST(LeftoverSweepTest, RemovesOnlyOldUnlockedReplacementsOfOurOwn) {
  TempDir dir;
  const std::string leftover = dir / "._CN.deny.Ab3xZ9";
  const std::string held = dir / "._KR.deny.Qw12Er";
  const std::string young = dir / "._RU.deny.Zx98Cv";
  const std::string otherName = dir / "._CN.deny.toolong1";
  const std::string link = dir / "._US.deny.Lk45Mn";
  for (const std::string& path : {leftover, held, young, otherName}) {
    WriteFile(path, "    Deny from 1.0.1.0/24\n");
    if (path != young) MakeOld(path);
  }
  ASSERT_EQ(::symlink(leftover.c_str(), link.c_str()), 0);
  MakeOld(link);
  const int lock = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);

  LeftoverSweep sweep;
  const int removed = sweep.Sweep(folder);
  WriteFile(leftover, "again\n");
  MakeOld(leftover);
  const int again = sweep.Sweep(folder);
  ::close(folder);
  ::close(lock);

  EXPECT_EQ(removed, 1);
  EXPECT_EQ(again, 0) << "one look at a folder a run";
  for (const std::string& path : {held, young, otherName, link})
    EXPECT_TRUE(std::filesystem::is_symlink(path) || Exists(path)) << path;
}

TEST(LeftoverSweepTest, LeavesAnotherUsersFileAlone) {
  ZELVAN_NEEDS_ROOT();
  TempDir dir;
  const std::string theirs = dir / "._CN.deny.Ab3xZ9";
  WriteFile(theirs, "theirs\n");
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherGroup), 0);
  MakeOld(theirs);
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);

  LeftoverSweep sweep;
  EXPECT_EQ(sweep.Sweep(folder), 0);
  ::close(folder);
  EXPECT_EQ(ReadFile(theirs), "theirs\n");
}

// Which links the deny file may be, by the kernel's protected_symlinks rule,
// whatever this machine's setting: an account that can write to a sticky
// folder must not point root's list at a file of its choosing.
TEST(DenyFileTest, LinkAsTheDenyFile_IsFollowedOnlyWhereTheKernelRuleAllows) {
  ZELVAN_NEEDS_ROOT();
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"OtherUsersLinkInStickyOpenFolder", 01777, kOtherUser, false},
      {"OwnLinkInStickyOpenFolder", 01777, 0, true},
      {"OtherUsersLinkInPrivateFolder", 0755, kOtherUser, true},
      {"OtherUsersLinkInOpenFolderWithoutStickyBit", 0777, kOtherUser, true},
  };
  for (const Case& c : cases) {
    for (const bool replace : {false, true}) {
      TempDir shared;
      TempDir lists;
      ASSERT_EQ(::chmod(shared.path().c_str(), c.folderMode), 0);
      const std::string target = lists / "list";
      WriteFile(target, "kept\n");
      const std::string deny = shared / "_CN.deny";
      ASSERT_EQ(::symlink(target.c_str(), deny.c_str()), 0);
      ASSERT_EQ(::lchown(deny.c_str(), c.linkOwner, c.linkOwner), 0);

      DenyFile file;
      const bool opened = replace ? file.OpenReplacement(deny) : file.Open(deny);
      if (opened) {
        EXPECT_TRUE(file.Write("new\n"));
        if (replace) {
          EXPECT_TRUE(file.Commit());
        }
        EXPECT_TRUE(file.Close());
      }

      const std::string label = std::string(c.name) + (replace ? " replace" : " append");
      EXPECT_EQ(opened, c.followed) << label << ": " << file.error();
      EXPECT_TRUE(std::filesystem::is_symlink(deny)) << label;
      EXPECT_EQ(ReadFile(target), c.followed ? (replace ? "new\n" : "kept\nnew\n") : "kept\n")
          << label;
      if (!c.followed) {
        EXPECT_NE(file.error().find("not followed"), std::string::npos) << label;
      }
      EXPECT_EQ(NamesIn(lists.path()), std::vector<std::string>{"list"}) << label;
    }
  }
}

}  // namespace
}  // namespace zelvan
