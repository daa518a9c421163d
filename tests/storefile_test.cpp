#include "storefile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "filesizelimit.h"
#include "tempdir.h"
#include "temporaryfiles.h"

namespace zelvan {
namespace {

using testing::FileSizeLimit;
using testing::NamesIn;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(StoreFileTest, NewAndReplacedFile_HoldTheBytesReadableByAllWithNothingElseLeft) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(StoreFile(dir / "zelvan.prom", "first\n", &error)) << error;
  ASSERT_TRUE(StoreFile(dir / "zelvan.prom", "second\n", &error)) << error;
  EXPECT_EQ(ReadFile(dir / "zelvan.prom"), "second\n");
  EXPECT_EQ(ModeOf(dir / "zelvan.prom") & 07777, 0644u);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"zelvan.prom"});
}

TEST(StoreFileTest, ALinkAtTheName_IsReplacedAndWhatItNamesStaysAsItWas) {
  TempDir dir;
  WriteFile(dir / "secret", "root's own\n");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "secret").c_str(), (dir / "zelvan.prom").c_str()), 0);
  std::string error;
  ASSERT_TRUE(StoreFile(dir / "zelvan.prom", "metrics\n", &error)) << error;
  EXPECT_TRUE(S_ISREG(ModeOf(dir / "zelvan.prom")));
  EXPECT_EQ(ReadFile(dir / "zelvan.prom"), "metrics\n");
  EXPECT_EQ(ReadFile(dir / "secret"), "root's own\n");
  EXPECT_EQ(ModeOf(dir / "secret") & 07777, 0600u);
}

TEST(StoreFileTest, AFolderOthersMayWriteOrAFolderAsTheFile_IsRefusedAndTouchesNothing) {
  for (const mode_t mode : {0777, 0775, 0757, 01777}) {
    TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    WriteFile(dir / "shared/zelvan.prom", "old\n");
    ASSERT_EQ(::chmod((dir / "shared").c_str(), mode), 0);
    std::string error;
    EXPECT_FALSE(StoreFile(dir / "shared/zelvan.prom", "new\n", &error)) << std::oct << mode;
    EXPECT_NE(error.find("can be written by other users"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(dir / "shared/zelvan.prom"), "old\n");
    EXPECT_EQ(NamesIn(dir / "shared"), std::vector<std::string>{"zelvan.prom"});
  }
  TempDir dir;
  std::filesystem::create_directory(dir / "zelvan.prom");
  std::string error;
  EXPECT_FALSE(StoreFile(dir / "zelvan.prom", "new\n", &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_FALSE(StoreFile(dir / "none/zelvan.prom", "new\n", &error));
  EXPECT_NE(error.find("cannot open the folder"), std::string::npos) << error;
}

TEST(StoreFileTest, AWriteThatFails_KeepsTheOldFileAndLeavesNoNewOne) {
  TempDir dir;
  WriteFile(dir / "zelvan.prom", "old\n");
  std::string error;
  {
    const FileSizeLimit limit(4);
    EXPECT_FALSE(StoreFile(dir / "zelvan.prom", "longer than four bytes\n", &error));
  }
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir / "zelvan.prom"), "old\n");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"zelvan.prom"});
}

TEST(StoreFileTest, ARunEndedBySignalWhileItWrites_LeavesNoNewFile) {
  TempDir dir;
  const std::string path = dir / "zelvan.prom";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Stores until the signal comes, each time long enough to be caught at it.
    RemoveTemporaryFilesOnSignals();
    const std::string bytes(16 * 1024 * 1024, 'x');
    std::string error;
    for (;;)
      StoreFile(path, bytes, &error);
  }
  bool caught = false;
  for (int wait = 0; wait < 100000 && !caught; ++wait) {
    for (const std::string& name : NamesIn(dir.path()))
      caught = caught || name.rfind(".zelvan.prom.", 0) == 0;
    if (!caught) ::usleep(100);
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(caught) << "no new file was seen";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  for (const std::string& name : NamesIn(dir.path()))
    EXPECT_EQ(name, "zelvan.prom");
}

}  // namespace
}  // namespace zelvan
