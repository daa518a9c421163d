#include "nftwords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ipv4record.h"
#include "setform.h"
#include "tempdir.h"

namespace zelvan {
namespace {

using testing::TempDir;
using testing::WriteFile;

// What a shell command printed, and whether it ended with 0.
struct Output {
  bool ok = false;
  std::string text;
};

Output RunShell(const std::string& command) {
  Output output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    output.text.append(chunk, n);
  output.ok = ::pclose(pipe) == 0;
  return output;
}

// The nft form's file of a set of one block, as zelvan-deny writes it, with
// `table` as the table's name and `set` as the set's.
std::string NftFile(const std::string& table, const std::string& set) {
  SetRanges ranges;
  Ipv4Range range;
  range.first = 0x0A000000;
  range.last = 0x0A0000FF;
  ranges.ipv4 = {{range}};
  std::string text;
  EXPECT_TRUE(SetLoaderText(
      LineForm::kNft, SetsRequest{table, "CN", Family::kIpv4, ranges, nullptr}, text, nullptr));
  for (std::size_t at = 0; (at = text.find("CN_v4", at)) != std::string::npos; at += set.size())
    text.replace(at, 5, set);
  return text;
}

TEST(NftWordsTest, Table_IsSortedAndCaseSensitive) {
  const std::vector<std::string_view>& words = NftWords();
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
  EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end());
  for (const char* word : {"counter", "log", "limit", "ip", "drop", "table", "set"})
    EXPECT_TRUE(IsNftWord(word)) << word;
  for (const char* word : {"Counter", "LOG", "zelvan", "counters", "_counter", ""})
    EXPECT_FALSE(IsNftWord(word)) << word;
}

// The real nft, in a network namespace of the test's own, checks files of
// the nft form (`nft -c -f`) with each word as the table's name and as the
// set's: it refuses exactly the table's words and the names that start with
// a digit, and takes the others, in either place.
TEST(NftWordsTest, RealNft_RefusesExactlyTheTablesWordsAndNamesThatStartWithADigit) {
  const bool inNamespace = RunShell("command -v nft >/dev/null && unshare -n true 2>/dev/null").ok;
  if (!inNamespace) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true")
      FAIL() << "needs nft and a network namespace of its own (unshare -n) in CI";
    GTEST_SKIP() << "needs nft and a network namespace of its own (unshare -n); run as root";
  }
  std::vector<std::string> names(NftWords().begin(), NftWords().end());
  // Words nft takes: names of its own things, cases and words beside its own.
  for (const char* name :
       {"zelvan",   "Counter",  "COUNTER",   "Log",       "IP",   "Drop",  "_counter",
        "counter_", "counters", "logs",      "ips",       "name", "to",    "filter",
        "nat",      "deny",     "blocklist", "my_table1", "_",    "_1",    "x",
        "CN",       "CN_v4",    "geo",       "ipv4",      "v4",   "inet6", "zz"})
    names.emplace_back(name);
  for (const char* name : {"1A", "00", "9x", "1A_v4"})
    names.emplace_back(name);
  TempDir dir;
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteFile(dir / ("table-" + std::to_string(i) + ".nft"), NftFile(names[i], "CN_v4"));
    WriteFile(dir / ("set-" + std::to_string(i) + ".nft"), NftFile("zelvan", names[i]));
  }
  const Output refused = RunShell(
      "unshare -n sh -c 'ip link set lo up; cd \"$1\" && for f in *.nft; do "
      "nft -c -f \"$f\" >/dev/null 2>&1 || echo \"$f\"; done; echo checked' sh " +
      dir.path());
  ASSERT_NE(refused.text.find("checked\n"), std::string::npos) << refused.text;
  std::set<std::string> files;
  for (std::size_t at = 0, end; (end = refused.text.find('\n', at)) != std::string::npos;
       at = end + 1)
    files.insert(refused.text.substr(at, end - at));

  std::size_t taken = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const bool refusable = NftNameProblem(name) != nullptr;
    EXPECT_EQ(files.count("table-" + std::to_string(i) + ".nft") == 1, refusable)
        << "table " << name << (refusable ? " taken" : " refused");
    EXPECT_EQ(files.count("set-" + std::to_string(i) + ".nft") == 1, refusable)
        << "set " << name << (refusable ? " taken" : " refused");
    if (!refusable) ++taken;
  }
  EXPECT_GE(taken, 25u);
}

}  // namespace
}  // namespace zelvan
