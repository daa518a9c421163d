#include "listcheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "optionnames.h"
#include "tempdir.h"
#include "zelvandeny.h"

namespace zelvan {
namespace {

using testing::LinesOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Writes lists with zelvan-deny over the example files into `out`.
void WriteLists(const std::string& out, std::vector<std::string> args) {
  args.insert(args.begin(), {"--dir", ZELVAN_EXAMPLES_DIR, "--out", out});
  std::ostringstream reports;
  std::ostringstream errors;
  ASSERT_EQ(RunZelvanDeny(args, reports, errors), 0) << errors.str();
}

std::string Problems(const std::string& folder, const std::string& table = "zelvan",
                     bool allowLines = false) {
  std::vector<std::string> problems;
  const bool fit = CheckListFolder(folder, table, allowLines, &problems);
  std::string text;
  for (const std::string& problem : problems)
    text += problem + "\n";
  EXPECT_EQ(fit, text.empty()) << text;
  return text;
}

TEST(ListCheckTest, EveryListZelvanDenyWrites_PassesInEveryFormFamilyAndPlan) {
  for (const Form& form : Forms()) {
    for (const OptionName<Family>& family : kFamilyNames) {
      // Codes of both families: a list of no block of the family written
      // may be refused (a Capirca token of no address would be any address).
      const std::vector<std::vector<std::string>> plans = {
          {"CN", "JP"},
          {"--allow", "--merge", "--replace", "CN"},
          {"--all"},
          {"--replace", "--name", "EAST", "CN", "KR", "JP"},
      };
      for (const std::vector<std::string>& plan : plans) {
        TempDir out;
        std::vector<std::string> args = plan;
        args.insert(args.end(), {"--format", form.name, "--family", family.name});
        WriteLists(out.path(), args);
        // Lists appended to twice hold two loads.
        if (plan.front() == "CN") WriteLists(out.path(), args);
        const bool allowLines = plan.front() == "--allow";
        EXPECT_EQ(Problems(out.path(), "zelvan", allowLines), "")
            << form.name << " " << family.name << " " << ::testing::PrintToString(plan);
      }
    }
  }
}

TEST(ListCheckTest, AnyLineZelvanDenyNeverWrites_RefusesTheListAtThatLine) {
  struct Case {
    const char* form;
    std::string line;
    const char* why;
  };
  const Case cases[] = {
      {"nft", "flush ruleset", "no command"},
      {"nft", "delete table inet filter", "no command"},
      {"nft", "add table inet filter", "names the table filter"},
      {"nft", "flush set inet filter CN_v4", "another table"},
      {"nft", "flush set inet zelvan trusted_v4", "names the set trusted_v4"},
      {"nft", "add element inet zelvan KR_v4 { 1.2.3.0/24 }", "names the set KR_v4"},
      {"nft", "add element inet zelvan CN_v4 { 1.2.3.0/24 }; flush ruleset", "more than"},
      {"nft", "add element inet zelvan CN_v4 { 2001:200::/23 }", "family"},
      {"nft", "add set inet zelvan CN_v4 { type ipv4_addr; flags interval; policy memory; }",
       "more than"},
      {"nft", "include \"/etc/nftables.conf\"", "no command"},
      {"ipset", "destroy trusted", "names the set trusted"},
      {"ipset", "flush CN_v4", "no command"},
      {"ipset", "add CN_v4 1.2.3.0/24", "no command"},
      {"ipset", "swap CN_v4-new trusted", "more than"},
      {"ipset", "add CN_v4-new 1.2.3.0/24 timeout 1", "more than"},
      {"ipset", "create CN_v4 hash:ip family inet maxelem 1 -exist", "more than"},
      {"apache", "Require all granted", "no block line"},
      {"apache", "</Location>", "no block line"},
      {"apache", "    Deny from all", "no block line"},
      {"apache", "deny 1.2.3.0/24;", "no block line of the form"},
      {"apache", "# a comment that swallows the next line \\", "comment"},
      {"apache", "#comment", "comment"},
      {"apache", "", "no block line"},
      {"nginx", "allow all;", "no block line"},
      {"nginx", "include /etc/shadow;", "no block line"},
      {"nginx", "deny 1.2.3.0/24; allow all;", "no block line"},
      {"nginx", "deny 1.2.3.0/24;\r", "no block line"},
      {"nginx", "deny 1.2.3.0/33;", "no block line"},
      {"nginx", "deny 01.2.3.0/24;", "no block line"},
      {"cidr", "0.0.0.0/0 extra", "no block line"},
      // Blocks that no list holds: one that holds special-purpose addresses
      // (every address, a private range), or that is no network address.
      {"cidr", "0.0.0.0/0", "no block line"},
      {"nginx", "deny 10.0.0.0/8;", "no block line"},
      {"nginx", "deny 1.2.3.4/8;", "no block line"},
      {"nginx", "deny 2001:db8::/32;", "no block line"},
      {"nft", "add element inet zelvan CN_v4 { 0.0.0.0/0 }", "no block"},
      {"nft", "add element inet zelvan CN_v6 { ::/0 }", "no block"},
      {"cidr", std::string("1.2.3.0/24\0", 11), "no block line"},
      {"nginx-geo", "default 1;", "no block line"},
      {"apache24", "    Require not ip 1.2.3.0/24 5.6.7.0/24", "no block line"},
      {"capirca", "OTHER = 0.0.0.0/1", "another definition"},
      {"capirca", "CN = 1.2.3.0/24", "another definition"},
      {"capirca", "     OTHER", "no block"},
      {"capirca", "     1.2.3.0/24 OTHER", "no block"},
      {"capirca", "     1.2.3.0/24", "IPv4 block after the IPv6"},
      {"capirca", "      2001:db8::/32", "no block"},
      {"capirca", "", "another definition"},
      {"capirca", "#  Sum is 1 # and more", "comment"},
      {"firewalld", "<entry>1.2.3.0/24</entry>", "more after the end"},
      {"firewalld", "<!--   x --> <entry>0.0.0.0/1</entry> <!-- y -->", "comment"},
      {"firewalld", "<!--  Sum is 1 --->", "comment"},
      {"firewalld", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/shadow\">]>", "more after"},
  };
  for (const Case& each : cases) {
    TempDir out;
    WriteLists(out.path(), {"--format", each.form, "--family", "both", "--replace", "CN"});
    const std::string name = std::filesystem::directory_iterator(out.path())->path().filename();
    const std::string list = ReadFile(out / name);
    const std::size_t lines = LinesOf(list).size();
    WriteFile(out / name, list + each.line + "\n");
    const std::string problems = Problems(out.path());
    EXPECT_NE(problems.find(name + ": line " + std::to_string(lines + 1) + ": "), std::string::npos)
        << each.form << " '" << each.line << "': " << problems;
    EXPECT_NE(problems.find(each.why), std::string::npos)
        << each.form << " '" << each.line << "': " << problems;
  }
}

// firewalld reads the whole file as XML: a line planted anywhere in it, even
// as a comment that ends early and holds an entry, is refused at that line,
// and so is an entry of the other family; a file of no family is no list.
TEST(ListCheckTest, FirewalldIpsetWithALinePlantedInside_IsRefusedAtThatLine) {
  struct Case {
    std::size_t after;  // the line it follows
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {1, "<!DOCTYPE ipset [<!ENTITY x SYSTEM \"/etc/shadow\">]>", "no ipset"},
      {1, "<ipset type=\"hash:ip\">", "no ipset"},
      {2, "<!--   x --> <entry>1.2.3.0/24</entry> <!-- y -->", "comment"},
      {2, "  <option name=\"family\" value=\"inet6\"/>", "no option of the family inet"},
      {4, "  <option name=\"timeout\" value=\"1\"/>", "no entry"},
      {5, "  <entry>2001:db8::/32</entry>", "no entry of a block of the set's family"},
      {5, "  <entry>1.2.3.0/24</entry><entry>5.6.7.0/24</entry>", "no entry"},
      {5, "  <entry>1.2.3.0/24,eth0</entry>", "no entry"},
      {5, "</ipset><ipset type=\"hash:net\">", "no entry"},
  };
  for (const Case& c : cases) {
    TempDir out;
    WriteLists(out.path(), {"--format", "firewalld", "--family", "both", "--replace", "CN"});
    ASSERT_EQ(Problems(out.path()), "");
    const std::string name = "_CN_v4.xml";
    // The provenance's comments first, which the lines count after the
    // declaration.
    std::vector<std::string> lines;
    std::size_t comments = 0;
    for (const std::string& line : LinesOf(ReadFile(out / name))) {
      if (line.rfind("<!--", 0) == 0) {
        ++comments;
        continue;
      }
      lines.push_back(line);
    }
    ASSERT_GT(lines.size(), c.after);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(c.after), c.line);
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    WriteFile(out / name, text);
    const std::string problems = Problems(out.path());
    EXPECT_NE(problems.find(name + ": line " + std::to_string(c.after + 1) + ": "),
              std::string::npos)
        << c.line << ": " << problems;
    EXPECT_NE(problems.find(c.why), std::string::npos) << c.line << ": " << problems;
    EXPECT_GT(comments, 1u);
  }
  TempDir out;
  WriteLists(out.path(), {"--format", "firewalld", "CN"});
  std::filesystem::rename(out / "_CN_v4.xml", out / "_CN.xml");
  EXPECT_NE(Problems(out.path()).find("_CN.xml: no list"), std::string::npos);
}

TEST(ListCheckTest, NftListsOfAnotherTable_AreRefusedUnlessThatTableIsNamed) {
  TempDir out;
  WriteLists(out.path(), {"--format", "nft", "--table", "blocked", "CN"});
  EXPECT_NE(Problems(out.path()).find("names the table blocked, not zelvan"), std::string::npos);
  EXPECT_EQ(Problems(out.path(), "blocked"), "");
}

TEST(ListCheckTest, EntriesThatAreNoListFiles_AreRefusedAndHiddenOnesLeftAlone) {
  TempDir out;
  WriteLists(out.path(), {"--format", "nginx", "CN"});
  const std::string list = ReadFile(out / "_CN.deny");
  WriteFile(out / ".zelvan-run-under-way", "anything\n");
  EXPECT_EQ(Problems(out.path()), "");

  struct Case {
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {"_KR.deny", "a link"},      {"_JP.deny", "no regular file"}, {"_RU.deny", "no regular file"},
      {"notes.txt", "no list"},    {"_CN.conf", "no list"},         {"_US.deny", "no line end"},
      {"_GB.deny", "larger than"}, {"_1-2.nft", "no list"},
  };
  ASSERT_EQ(::symlink("/etc/passwd", (out / "_KR.deny").c_str()), 0);
  ASSERT_EQ(::mkfifo((out / "_JP.deny").c_str(), 0600), 0);
  std::filesystem::create_directory(out / "_RU.deny");
  WriteFile(out / "notes.txt", "");
  WriteFile(out / "_CN.conf", list);
  WriteFile(out / "_US.deny", list.substr(0, list.size() - 1));
  WriteFile(out / "_GB.deny", "");
  std::filesystem::resize_file(out / "_GB.deny", kMaxCheckedListSize + 1);
  WriteFile(out / "_1-2.nft", "");
  const std::string problems = Problems(out.path());
  for (const Case& each : cases) {
    const std::size_t at = problems.find(std::string(each.name) + ": ");
    ASSERT_NE(at, std::string::npos) << each.name << "\n" << problems;
    const std::string line = problems.substr(at, problems.find('\n', at) - at);
    EXPECT_NE(line.find(each.why), std::string::npos) << line;
  }
  EXPECT_EQ(problems.find("_CN.deny:"), std::string::npos) << problems;
  EXPECT_EQ(problems.find(".zelvan-run"), std::string::npos) << problems;
}

TEST(ListCheckTest, AFolderReachedThroughALink_IsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir / "lists");
  WriteLists(dir / "lists", {"CN"});
  ASSERT_EQ(::symlink("lists", (dir / "linked").c_str()), 0);
  EXPECT_NE(Problems(dir / "linked").find("a link"), std::string::npos);
  EXPECT_NE(Problems(dir / "none").find("cannot be opened"), std::string::npos);
}

TEST(ListCheckTest, ZelvanDenyCheck_NamesEachListItRefusesAndExitsOne) {
  TempDir out;
  WriteLists(out.path(), {"--format", "nft", "CN", "KR"});
  std::ostringstream reports;
  std::ostringstream errors;
  EXPECT_EQ(RunZelvanDeny({"--check", out.path()}, reports, errors), 0) << errors.str();
  EXPECT_EQ(errors.str(), "");
  WriteFile(out / "_KR.nft", ReadFile(out / "_KR.nft") + "flush ruleset\n");
  EXPECT_EQ(RunZelvanDeny({"--check", out.path()}, reports, errors), 1);
  EXPECT_NE(errors.str().find("_KR.nft: line "), std::string::npos) << errors.str();
  EXPECT_EQ(errors.str().find("_CN.nft"), std::string::npos) << errors.str();
  EXPECT_EQ(reports.str(), "");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--check", out.path(), "CN"},
                                             {"--check", out.path(), "--all"},
                                             {"--check", out.path(), "--store", out / "m"},
                                             {"--check="}}) {
    std::ostringstream more;
    EXPECT_EQ(RunZelvanDeny(args, reports, more), 2) << ::testing::PrintToString(args);
  }
}

// A JSON reader takes the last value of a key named twice: a sums or
// provenance line that only begins and ends as zelvan-deny's do could hold
// a list of blocks of its own. Strings in them may hold anything escaped.
TEST(ListCheckTest, JsonLinesWithMoreKeys_AreRefusedAndEscapedStringsPass) {
  TempDir dir;
  const std::string sources = dir / "a\"b\\c";
  std::filesystem::create_directory(sources);
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, sources);
  TempDir out;
  std::ostringstream reports;
  std::ostringstream errors;
  ASSERT_EQ(RunZelvanDeny({"--dir", sources, "--out", out.path(), "--format", "json", "--family",
                           "both", "--replace", "CN"},
                          reports, errors),
            0)
      << errors.str();
  const std::string document = ReadFile(out / "_CN.json");
  EXPECT_EQ(Problems(out.path()), "");

  const std::vector<std::string> lines = LinesOf(document);
  ASSERT_EQ(lines[1].rfind("  \"provenance\": ", 0), 0u);
  ASSERT_EQ(lines[lines.size() - 2].rfind("  \"sums\": ", 0), 0u);
  const std::string planted = ", \"ipv4\": [\"1.0.0.0/8\"], \"more\": {\"x\": [1]},";
  const struct {
    std::size_t line;
    std::string text;
    const char* why;
  } cases[] = {
      {1, lines[1].substr(0, lines[1].size() - 1) + planted, "more than the provenance"},
      {lines.size() - 2, "  \"sums\": {\"ipv6\": \"1\"}, \"ipv4\": [\"1.0.0.0/8\"], \"x\": {}",
       "nor the sums"},
      {lines.size() - 2, "  \"sums\": {\"ipv4\": 01}", "nor the sums"},
  };
  for (const auto& each : cases) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
      text += (i == each.line ? each.text : lines[i]) + "\n";
    WriteFile(out / "_CN.json", text);
    const std::string problems = Problems(out.path());
    EXPECT_NE(problems.find("_CN.json: line " + std::to_string(each.line + 1) + ": "),
              std::string::npos)
        << each.text << ": " << problems;
    EXPECT_NE(problems.find(each.why), std::string::npos) << each.text << ": " << problems;
  }
}

// An allow line in a deny list would let in what the server's own rules
// after the list deny: a list whose block lines start with one (a planted
// line, or a list of --allow) passes only a check of allow lists.
TEST(ListCheckTest, AllowLines_PassOnlyACheckOfAllowLists) {
  const struct {
    const char* form;
    const char* line;
  } cases[] = {
      {"apache", "    Allow from 1.0.0.0/8"},
      {"apache24", "    Require ip 1.0.0.0/8"},
      {"nginx", "allow 1.0.0.0/8;"},
      {"nginx", "allow 2400::/12;"},
  };
  for (const auto& each : cases) {
    TempDir out;
    WriteLists(out.path(), {"--format", each.form, "--family", "both", "CN"});
    WriteFile(out / "_CN.deny", std::string(each.line) + "\n" + ReadFile(out / "_CN.deny"));
    EXPECT_EQ(Problems(out.path()),
              out / "_CN.deny" + ": line 1: holds an allow line, which only --allow lists hold\n")
        << each.form;
  }

  TempDir out;
  WriteLists(out.path(), {"--format", "nginx", "--allow", "CN"});
  std::ostringstream reports;
  std::ostringstream errors;
  EXPECT_EQ(RunZelvanDeny({"--check", out.path(), "--allow"}, reports, errors), 0) << errors.str();
  EXPECT_EQ(RunZelvanDeny({"--check", out.path()}, reports, errors), 1);
  EXPECT_NE(errors.str().find("_CN.deny: line 2: holds an allow line"), std::string::npos)
      << errors.str();
}

}  // namespace
}  // namespace zelvan
