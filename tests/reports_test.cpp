// What zelvan-deny says of a list must be what happened to it, on lines that
// no name can split.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shellquote.h"
#include "tempdir.h"
#include "zelvandeny.h"

namespace zelvan {
namespace {

using testing::LinesOf;
using testing::TempDir;

std::vector<std::string> FieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');)
    fields.push_back(field);
  return fields;
}

TEST(ReportTest, ListNotWritten_ReportsNoSumInEveryMode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"AllAppended", {"--all"}},
      {"AllReplaced", {"--all", "--replace"}},
      {"OneReplaced", {"--replace", "CN"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    TempDir out;
    // A folder where CN's list should be: no list can be written there.
    std::filesystem::create_directory(out / "_CN.deny");
    std::vector<std::string> args = {"--dir", dir.path(), "--out", out.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream stdOut;
    std::ostringstream stdErr;

    EXPECT_EQ(RunZelvanDeny(args, stdOut, stdErr), kExitFailure) << c.name;

    EXPECT_NE(stdErr.str().find(out / "_CN.deny: "), std::string::npos) << c.name;
    if (c.args.back() == "CN") {
      // Nothing saved, so no report says so.
      EXPECT_EQ(stdOut.str(), "") << c.name;
    } else {
      const std::vector<std::string> lines = LinesOf(stdOut.str());
      EXPECT_NE(std::find(lines.begin(), lines.end(), "CN\t" + (out / "_CN.deny") + "\t0"),
                lines.end())
          << c.name << ": " << stdOut.str();
    }
  }
}

TEST(ReportTest, TabOrNewlineInAPath_SplitsNoLineAndNoField) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  TempDir base;
  const std::string tabbed = base / "lists\there";
  const std::string broken = base / "lists\nhere";
  std::filesystem::create_directory(tabbed);
  std::filesystem::create_directory(broken);
  std::filesystem::create_directory(broken + "/_CN.deny");

  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunZelvanDeny({"--all", "--dir", dir.path(), "--out", tabbed}, out, err), kExitOk)
      << err.str();
  for (const std::string& line : LinesOf(out.str())) {
    const std::vector<std::string> fields = FieldsOf(line);
    ASSERT_EQ(fields.size(), 3u) << line;
    EXPECT_EQ(fields[1], ShellQuote(tabbed + "/_" + fields[0] + ".deny"));
  }

  std::ostringstream out2;
  std::ostringstream err2;
  EXPECT_EQ(RunZelvanDeny({"--dir", dir.path(), "--out", broken, "CN"}, out2, err2), kExitFailure);
  // One line for the list, which each of the five passes fails to open.
  const std::vector<std::string> failures = LinesOf(err2.str());
  EXPECT_EQ(failures.size(), 1u) << err2.str();
  for (const std::string& line : failures)
    EXPECT_EQ(line.rfind("Put_motROMData 実行中: ファイルオープンに失敗しました: " +
                             ShellQuote(broken + "/_CN.deny") + ": ",
                         0),
              0u)
        << line;
}

}  // namespace
}  // namespace zelvan
