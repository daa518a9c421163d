// zelvan-deny as root writing into a sticky folder that every account can
// write to, where another account (nobody) has planted the deny file first.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "needsroot.h"
#include "tempdir.h"
#include "zelvandeny.h"

namespace zelvan {
namespace {

using testing::Exists;
using testing::kOtherGroup;
using testing::kOtherUser;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string KernelSetting(const char* name) {
  std::ifstream in(std::string("/proc/sys/fs/") + name);
  std::string value;
  in >> value;
  return value.empty() ? "?" : value;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

TEST(SharedFolderTest, PlantedDenyFile_IsRefusedInEveryModeAndNothingBehindItChanges) {
  ZELVAN_NEEDS_ROOT();
  // The kernel's protections are global settings of the machine, which a test
  // may not change; the refusals must not depend on them.
  std::cout << "fs.protected_symlinks=" << KernelSetting("protected_symlinks")
            << " fs.protected_hardlinks=" << KernelSetting("protected_hardlinks") << "\n";

  struct Plant {
    const char* name;
    std::function<void(const std::string& deny, const std::string& victim)> make;
    const char* reason;
  };
  const Plant plants[] = {
      {"Symlink",
       [](const std::string& deny, const std::string& victim) {
         ASSERT_EQ(::symlink(victim.c_str(), deny.c_str()), 0);
         ASSERT_EQ(::lchown(deny.c_str(), kOtherUser, kOtherGroup), 0);
       },
       "not followed"},
      {"DanglingSymlink",
       [](const std::string& deny, const std::string& victim) {
         const std::string missing = victim + ".new";
         ASSERT_EQ(::symlink(missing.c_str(), deny.c_str()), 0);
         ASSERT_EQ(::lchown(deny.c_str(), kOtherUser, kOtherGroup), 0);
       },
       "not followed"},
      {"HardLink",
       [](const std::string& deny, const std::string& victim) {
         ASSERT_EQ(::link(victim.c_str(), deny.c_str()), 0);
       },
       "hard link"},
      {"OtherUsersFile",
       [](const std::string& deny, const std::string&) {
         WriteFile(deny, "    Deny from 10.0.0.0/8\n");
         ASSERT_EQ(::chown(deny.c_str(), kOtherUser, kOtherGroup), 0);
       },
       "another user"},
  };
  struct Mode {
    const char* name;
    std::vector<std::string> args;
    bool besideSources;  // else the shared folder is the --out folder
  };
  const Mode modes[] = {
      {"Append", {"CN"}, true},
      {"Replace", {"--replace", "CN"}, true},
      {"ReplaceAll", {"--replace", "--all"}, false},
  };

  for (const Plant& plant : plants) {
    for (const Mode& mode : modes) {
      const std::string label = std::string(plant.name) + " " + mode.name;
      TempDir shared;
      TempDir sources;
      TempDir secrets;
      ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
      const std::string& data = mode.besideSources ? shared.path() : sources.path();
      std::filesystem::copy(ZELVAN_EXAMPLES_DIR, data);
      const std::string victim = secrets / "passwd";
      WriteFile(victim, "root:x:0:0::/root:/bin/sh\n");
      const std::string deny = shared / "_CN.deny";
      plant.make(deny, victim);
      const struct stat planted = StatOf(deny);

      std::vector<std::string> args = {"--dir", data};
      if (!mode.besideSources) args.insert(args.end(), {"--out", shared.path()});
      args.insert(args.end(), mode.args.begin(), mode.args.end());
      std::ostringstream out;
      std::ostringstream err;
      const int status = RunZelvanDeny(args, out, err);

      EXPECT_EQ(status, kExitFailure) << label;
      EXPECT_NE(err.str().find(deny + ": "), std::string::npos) << label << ": " << err.str();
      EXPECT_NE(err.str().find(plant.reason), std::string::npos) << label << ": " << err.str();
      EXPECT_EQ(ReadFile(victim), "root:x:0:0::/root:/bin/sh\n") << label;
      EXPECT_EQ(StatOf(victim).st_nlink, planted.st_nlink) << label;
      EXPECT_FALSE(Exists(victim + ".new")) << label;
      EXPECT_EQ(StatOf(deny).st_ino, planted.st_ino) << label;
      if (!mode.besideSources) {
        // The other codes' lists are made all the same; CN's denies nothing.
        EXPECT_TRUE(Exists(shared / "_KR.deny")) << label;
        EXPECT_NE(out.str().find("CN\t" + deny + "\t0\n"), std::string::npos)
            << label << ": " << out.str();
      }
    }
  }
}

}  // namespace
}  // namespace zelvan
