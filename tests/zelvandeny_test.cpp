#include "zelvandeny.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tempdir.h"

namespace zelvan {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunResult RunWith(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunZelvanDeny(args, out, err);
  return {status, out.str(), err.str()};
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(ZelvanDenyTest, Examples_GiveTheGoldenDenyFileAndReportsWithLfLineEnds) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());

  const RunResult run = RunWith({"--dir", dir.path(), "CN"});

  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir / "_CN.deny"), ReadFile(ZELVAN_GOLDEN_DIR "/examples-cn/_CN.deny"));
  std::string log = ReadFile(ZELVAN_GOLDEN_DIR "/examples-cn/log.txt");
  for (std::size_t at; (at = log.find("@DIR@")) != std::string::npos;)
    log.replace(at, 5, dir.path());
  EXPECT_EQ(run.out, log);
}

TEST(ZelvanDenyTest, SeveralCodes_EachGetTheirOwnDenyFiles) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());

  const RunResult run = RunWith({"--dir=" + dir.path() + "/", "KR", "ZA"});

  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(ReadFile(dir / "_KR.deny"),
            "#  Sum is 0\n    Deny from 1.11.0.0/16\n#  Sum is 65536\n#  Sum is 65536\n"
            "#  Sum is 65536\n#  Sum is 65536\n");
  EXPECT_EQ(ReadFile(dir / "_ZA.deny").substr(0, 36), "    Deny from 41.0.0.0/16\n#  Sum is ");
}

TEST(ZelvanDenyTest, MissingFiles_AreReportedOnStandardErrorAsOneLineEach) {
  TempDir dir;

  const RunResult run = RunWith({"--dir", dir / "nowhere", "CN"});

  EXPECT_EQ(run.status, kExitFailure);
  const std::vector<std::string> lines = LinesOf(run.err);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "file_read: " + dir.path() +
                          "/nowhere/delegated-afrinic-extended-latest I failed in file opening.");
  EXPECT_EQ(lines[1], "Put_motROMData 実行中: ファイルオープンに失敗しました");
  EXPECT_EQ(run.out, "");
}

TEST(ZelvanDenyTest, BareFileName_IsTakenFromTheCurrentFolder) {
  TempDir dir;
  WriteFile(dir / "afr", "afrinic|ZA|ipv4|41.0.0.0|65536|x\n");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());

  const RunResult run = RunWith({"--afrinic", "afr", "--apnic=" + dir / "afr", "ZA"});

  std::filesystem::current_path(previous);
  EXPECT_EQ(run.status, kExitFailure);  // the three other files are missing
  EXPECT_EQ(LinesOf(run.out)[1], "./_ZA.deny");
  EXPECT_EQ(ReadFile(dir / "_ZA.deny").substr(0, 55),
            "    Deny from 41.0.0.0/16\n#  Sum is 65536\n    Deny from");
}

TEST(ZelvanDenyTest, UsageErrors_ExitWithTwoAndTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--dir"}, {"--nowhere", "CN"}, {"--dir", "/tmp"}, {"CN", "--arin"}};
  for (const auto& args : cases) {
    const RunResult run = RunWith(args);
    EXPECT_EQ(run.status, kExitUsage) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err.rfind("zelvan-deny: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Usage: zelvan-deny"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
}

TEST(ZelvanDenyTest, HelpAndVersion_GoToStandardOutput) {
  const RunResult help = RunWith({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_EQ(help.out.rfind("Usage: zelvan-deny [--dir DIR]", 0), 0u);

  const RunResult version = RunWith({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, "zelvan-deny " ZELVAN_VERSION_TEXT "\n");
}

}  // namespace
}  // namespace zelvan
