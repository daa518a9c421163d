#include "zelvandeny.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "forms.h"
#include "sumcheck.h"
#include "tempdir.h"
#include "withoutprovenance.h"

namespace zelvan {
namespace {

using testing::CheckSumLines;
using testing::LinesOf;
using testing::ReadFile;
using testing::SumCheck;
using testing::TempDir;
using testing::WithoutProvenance;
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

TEST(ZelvanDenyTest, FamilyAndFormat_GiveTheirGoldenDenyFile) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());

  const RunResult run = RunWith({"--family", "both", "--format=nginx", "--dir", dir.path(), "CN"});

  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(ReadFile(dir / "_CN.deny"),
            ReadFile(ZELVAN_GOLDEN_DIR "/examples-cn-forms/both-nginx.deny"));
  EXPECT_NE(run.out.find("IPv6 では、9903520314283042199192993792 個のアドレスを拒否できる。\n"),
            std::string::npos);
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
  // A line for each file, and one for the list that each of the five passes fails to open.
  const std::vector<std::string> lines = LinesOf(run.err);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "file_read: " + dir.path() +
                          "/nowhere/delegated-afrinic-extended-latest I failed in file opening.: "
                          "No such file or directory");
  EXPECT_EQ(lines[1], "Put_motROMData 実行中: ファイルオープンに失敗しました: " + dir.path() +
                          "/nowhere/_CN.deny: No such file or directory");
  EXPECT_EQ(run.out, "");
}

TEST(ZelvanDenyTest, LockedDenyFile_IsNamedWithTheReason) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  const std::string deny = dir / "_CN.deny";
  const int held = ::open(deny.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const RunResult run = RunWith({"--dir", dir.path(), "CN"});

  ::close(held);
  EXPECT_EQ(run.status, kExitFailure);
  // One line for the list, not one for each pass that meets the lock.
  const std::vector<std::string> lines = LinesOf(run.err);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Put_motROMData 実行中: ファイルオープンに失敗しました: " + deny +
                          ": locked by another process");
  EXPECT_EQ(ReadFile(deny), "");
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

TEST(ZelvanDenyTest, UsageErrors_ExitWithTwoAndTheUsageAndCreateNothing) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  std::filesystem::create_directories(dir / "_CN");
  const auto before = std::distance(std::filesystem::recursive_directory_iterator(dir.path()),
                                    std::filesystem::recursive_directory_iterator());
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--dir"},
      {"--nowhere", "CN"},
      {"--dir", "/tmp"},
      {"CN", "--arin"},
      {"-x"},
      {"-"},
      {"CN", "-v"},
      {"CN", "CN/../../outside/pwn"},
      {"CN", "/CN"},
      {"CN", std::string("C\0N", 3)},
      {"--family", "ipv5", "CN"},
      {"--family=", "CN"},
      {"--format=apache2", "CN"},
      {"--format", "NGINX", "CN"},
      {"CN", "--merge=yes"},
      {"--out", "nowhere", "CN"},
      {"--out=", "CN"},
      {"--out", "delegated-apnic-extended-latest", "CN"},
      {"--all", "CN"},
      {"--all", "--", "CN"},
      {"--name", "EU", "--all"},
      {"--name=", "CN"},
      {"--name", "a/b", "CN"},
      {"--name", "EU"},
      {"--threads", "0", "CN"},
      {"--threads=many", "CN"},
      {"--threads", "257", "CN"},
      {"--table", "counter", "CN"},
      {"--format=nft", "--table=1x", "CN"},
      {"--format", "nft", "1A"},
      {"--format", "nft", "CN", "00"},
      {"--format", "nft", "--name", "00", "CN"},
  };
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const auto& args : cases) {
    const RunResult run = RunWith(args);
    EXPECT_EQ(run.status, kExitUsage) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err.rfind("zelvan-deny: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Usage: zelvan-deny"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  ::setenv("ZELVAN_THREADS", "two", 1);
  const RunResult badVariable = RunWith({"CN"});
  ::unsetenv("ZELVAN_THREADS");
  EXPECT_EQ(badVariable.status, kExitUsage);
  EXPECT_EQ(badVariable.err.rfind("zelvan-deny: ZELVAN_THREADS must be a whole number", 0), 0u)
      << badVariable.err;
  std::filesystem::current_path(previous);
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.path()),
                          std::filesystem::recursive_directory_iterator()),
            before);
}

// nft quotes no name and reads one that starts with a digit as a number and
// a word of its language as that word: a run whose nft file would name a
// table or sets so is a usage error that says why. What nft takes, and what
// ipset takes, is written.
TEST(ZelvanDenyTest, NamesThatNftCannotTake_AreUsageErrorsThatSayWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string error;       // the first line; none: written, exit 0
    std::string list = {};   // then the list written
    std::string holds = {};  // and what it holds
  };
  const Case cases[] = {
      {{"--format", "nft", "--table", "counter", "CN"},
       "--table 'counter' is a word of nft's language; nft cannot take it as a table name"},
      {{"--format", "nft", "--table", "1x", "CN"},
       "--table '1x' starts with a digit; nft cannot take it as a table name"},
      {{"--format", "nft", "1A"},
       "'1A' cannot name nft sets: nft cannot take a set name that starts with a digit"},
      {{"--format", "nft", "--name", "00", "CN"},
       "--name '00' cannot name nft sets: nft cannot take a set name that starts with a digit"},
      {{"--format", "nft", "--table", "Counter", "CN"}, "", "_CN.nft", "add table inet Counter\n"},
      {{"--format", "nft", "--name", "EU", "1A", "CN"},
       "",
       "_EU.nft",
       "add set inet zelvan EU_v4 "},
      {{"--format", "ipset", "1A"}, "", "_1A.ipset", "create 1A_v4 hash:net"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir dir;
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    std::vector<std::string> args = {"--dir", dir.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const RunResult run = RunWith(args);

    const auto written = std::distance(std::filesystem::directory_iterator(dir.path()),
                                       std::filesystem::directory_iterator()) -
                         5;
    if (c.error.empty()) {
      EXPECT_EQ(run.status, kExitOk) << run.err;
      EXPECT_EQ(written, 1);
      EXPECT_NE(ReadFile(dir / c.list).find(c.holds), std::string::npos) << ReadFile(dir / c.list);
      continue;
    }
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_EQ(LinesOf(run.err).at(0), "zelvan-deny: " + c.error);
    EXPECT_EQ(written, 0);
  }
}

// --all meets its codes in the files: one that nft cannot name sets after
// fails its own list with one line, writing nothing of it (not even its sum
// lines), and every other list is written.
TEST(ZelvanDenyTest, AllInNftWithACodeThatStartsWithADigit_FailsThatListAlone) {
  for (const char* form : {"nft", "ipset"}) {
    SCOPED_TRACE(form);
    TempDir dir;
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    const std::string apnic = dir / "delegated-apnic-extended-latest";
    WriteFile(apnic, ReadFile(apnic) + "apnic|1A|ipv4|1.5.0.0|256|20110414|allocated\n");

    const RunResult run = RunWith({"--all", "--format", form, "--dir", dir.path()});

    const std::string extension = std::string(".") + form;
    EXPECT_NE(ReadFile(dir / ("_CN" + extension)).find("CN_v4"), std::string::npos);
    if (std::string(form) == "ipset") {
      EXPECT_EQ(run.status, kExitOk) << run.err;
      EXPECT_NE(ReadFile(dir / "_1A.ipset").find("add 1A_v4-new 1.5.0.0/24\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.err,
              "Put_motROMData 実行中: ファイル書き込みに失敗しました: " + (dir / "_1A.nft") +
                  ": nft cannot take a set name that starts with a digit\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "_1A.nft"));
    const std::vector<std::string> lines = LinesOf(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1A\t" + (dir / "_1A.nft") + "\t0"),
              lines.end())
        << run.out;
  }
}

TEST(ZelvanDenyTest, CodeStartingWithADash_IsACodeAfterTheDoubleDash) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());

  const RunResult run = RunWith({"--dir", dir.path(), "--", "-h"});

  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(ReadFile(dir / "_-h.deny"),
            "#  Sum is 0\n#  Sum is 0\n#  Sum is 0\n#  Sum is 0\n"
            "#  Sum is 0\n");
}

TEST(ZelvanDenyTest, HelpAndVersion_GoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    const RunResult help = RunWith({option});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_EQ(help.out.rfind("Usage: zelvan-deny [--dir DIR]", 0), 0u);
    // It fits a terminal of 80 columns, the forms' lines from the table too.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      });
      EXPECT_LE(columns, 79) << line;
    }
  }

  const RunResult version = RunWith({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, "zelvan-deny " ZELVAN_VERSION_TEXT "\n");
}

TEST(ZelvanDenyTest, ManualPage_NamesEveryOptionOfTheHelp) {
  const std::string help = RunWith({"--help"}).out;
  const std::string manual = ReadFile(ZELVAN_MAN_PAGE);
  ASSERT_FALSE(manual.empty());
  int options = 0;
  for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < help.size() &&
           (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
      ++end;
    // A name ends in no dash (one that breaks a line).
    while (end > at + 2 && help[end - 1] == '-')
      --end;
    if (end == at + 2) continue;  // the lone "--"
    const std::string name = help.substr(at + 2, end - at - 2);
    std::string roff = "\\-\\-";  // roff writes each hyphen as \-
    for (char c : name)
      roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(roff), std::string::npos) << "--" << name;
    ++options;
  }
  EXPECT_GE(options, 15);
}

// A stream whose every write fails, as on a full disk or a closed pipe.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(ZelvanDenyTest, HelpAndVersionIntoFailingOutput_ExitWithOneAndSaySo) {
  for (const char* option : {"--help", "--version"}) {
    FailingBuffer failing;
    std::ostream out(&failing);
    std::ostringstream err;

    EXPECT_EQ(RunZelvanDeny({option}, out, err), kExitFailure) << option;
    EXPECT_EQ(err.str(), "zelvan-deny: cannot write to standard output\n") << option;
  }
}

// Runs the real program as a child with a file-size limit and SIGXFSZ at its
// default, as a shell's `ulimit -f` leaves it.
TEST(ZelvanDenyProgramTest, FileSizeLimit_FailsCleanlyWithWholeLinesOnly) {
  TempDir dir;
  std::string source;
  for (int i = 0; i < 20000; ++i)
    source += "apnic|CN|ipv4|41." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
              ".0|256|x\n";
  WriteFile(dir / "delegated-apnic-extended-latest", source);
  const std::string out = dir / "out.txt";
  const std::string errPath = dir / "err.txt";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::freopen(out.c_str(), "w", stdout);
    ::freopen(errPath.c_str(), "w", stderr);
    ::execl(ZELVAN_DENY_PROGRAM, "zelvan-deny", "--dir", dir.path().c_str(), "CN",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kExitFailure);
  const std::string deny = dir / "_CN.deny";
  EXPECT_NE(ReadFile(errPath).find("Put_motROMData 実行中: ファイル書き込みに失敗しました: " +
                                   deny + ": File too large"),
            std::string::npos)
      << ReadFile(errPath);
  const std::string content = ReadFile(deny);
  EXPECT_LE(content.size(), 100u * 1024);
  const SumCheck check = CheckSumLines(content);
  EXPECT_TRUE(check.ok) << check.problem;
}

// A summary that cannot be written whole is no summary: the nightly job
// reads a missing one as "any list may have changed", a cut one as fewer
// lists written than were.
TEST(ZelvanDenyProgramTest, SummaryCutByTheFileSizeLimit_IsRemovedAndSaidWhy) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  const std::string summary = dir / "summary.tsv";
  int errPipe[2];
  ASSERT_EQ(::pipe(errPipe), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The list of a code without records (five sum lines) fits; the
    // summary's head line alone does not.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 70;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    ::freopen("/dev/null", "w", stdout);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::execl(ZELVAN_DENY_PROGRAM, "zelvan-deny", "--dir", dir.path().c_str(), "--summary",
            summary.c_str(), "QQ", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(errPipe[1]);
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
    err.append(buffer, static_cast<std::size_t>(n));
  ::close(errPipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kExitFailure);
  EXPECT_EQ(err, "zelvan-deny: cannot write the summary " + summary + ": File too large\n");
  EXPECT_FALSE(std::filesystem::exists(summary));
  EXPECT_EQ(ReadFile(dir / "_QQ.deny"),
            "#  Sum is 0\n#  Sum is 0\n#  Sum is 0\n#  Sum is 0\n#  Sum is 0\n");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A file that the page cache has not seen, read on several threads in turn,
// whose 300 MiB line needs more memory than the address space left: the run
// ends as it does on one thread, with the one line that says so, exit 1 and
// no list written or changed. (Every thread once waited for ever.)
TEST(ZelvanDenyProgramTest, ColdFileWithALineTooLongForTheMemory_FailsWithOneLineOnAnyThreads) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  struct Case {
    const char* what;
    const char* threads;
  };
  const Case cases[] = {{"CN", "2"}, {"CN", "4"}, {"--all", "2"}, {"--all", "4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " on " + c.threads + " threads");
    TempDir dir;
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    // A sparse run of NUL bytes, no LF among them: one line of 300 MiB,
    // whose pages are in no cache.
    const std::string apnic = dir / "delegated-apnic-extended-latest";
    const std::string records = ReadFile(apnic);
    const int fd = ::open(apnic.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const off_t longLine = off_t{300} << 20;
    const std::string last = "\napnic|CN|ipv4|1.0.2.0|512|20110414|allocated\n";
    ASSERT_EQ(::write(fd, records.data(), records.size()), static_cast<ssize_t>(records.size()));
    ASSERT_EQ(::pwrite(fd, last.data(), last.size(), static_cast<off_t>(records.size()) + longLine),
              static_cast<ssize_t>(last.size()));
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    const std::string old = "#  Sum is 256\n";
    WriteFile(out + "/_CN.deny", old);
    const std::string errPath = dir / "err.txt";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{};
      ::getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur = 400000 * 1024;  // ulimit -v 400000
      ::setrlimit(RLIMIT_AS, &limit);
      ::freopen("/dev/null", "w", stdout);
      ::freopen(errPath.c_str(), "w", stderr);
      ::execl(ZELVAN_DENY_PROGRAM, "zelvan-deny", "--threads", c.threads, "--dir",
              dir.path().c_str(), "--out", out.c_str(), c.what, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; (ended = ::waitpid(child, &status, WNOHANG)) == 0 && waited < 600;
         ++waited)
      ::usleep(100 * 1000);
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "still running after a minute";
      continue;
    }

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitFailure);
    EXPECT_EQ(ReadFile(errPath),
              "Put_motROMData 実行中: ファイル書き込みに失敗しました: not enough memory\n");
    std::vector<std::string> lists;
    for (const auto& entry : std::filesystem::directory_iterator(out))
      lists.push_back(entry.path().filename().string());
    EXPECT_EQ(lists, std::vector<std::string>{"_CN.deny"});
    EXPECT_EQ(ReadFile(out + "/_CN.deny"), old);
  }
}

TEST(ZelvanDenyTest, All_PrintsOneLinePerCodeWithItsFileAndSums) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  TempDir out;

  const RunResult run =
      RunWith({"--all", "--family=both", "--out", out.path(), "--dir", dir.path()});

  EXPECT_EQ(run.status, kExitOk);
  const std::vector<std::string> lines = LinesOf(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "CN\t" + (out / "_CN.deny") + "\t1053440\t9903520314283042199192993792"),
            lines.end())
      << run.out;
  EXPECT_EQ(lines.size(),
            static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(out.path()),
                                                   std::filesystem::directory_iterator())));
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
}

// Two programs replacing the same list over and over while a third reads it:
// the reader only ever sees a whole list, and the end is a whole list.
TEST(ZelvanDenyProgramTest, ConcurrentReplaces_LeaveOnlyWholeListsToRead) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  const std::string deny = dir / "_CN.deny";
  const std::string golden = ReadFile(ZELVAN_GOLDEN_DIR "/examples-cn/_CN.deny");
  WriteFile(deny, golden);
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::freopen("/dev/null", "w", stdout);
      int failures = 0;
      for (int i = 0; i < 25; ++i) {
        const pid_t run = ::fork();
        if (run == 0) {
          ::execl(ZELVAN_DENY_PROGRAM, "zelvan-deny", "--replace", "--dir", dir.path().c_str(),
                  "CN", static_cast<char*>(nullptr));
          ::_exit(127);
        }
        int status = 0;
        ::waitpid(run, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(child);
  }
  int torn = 0;
  int reads = 0;
  std::vector<int> statuses(writers.size(), -1);
  while (std::count(statuses.begin(), statuses.end(), -1) > 0) {
    for (std::size_t w = 0; w < writers.size(); ++w) {
      int status = 0;
      if (statuses[w] == -1 && ::waitpid(writers[w], &status, WNOHANG) == writers[w])
        statuses[w] = status;
    }
    if (WithoutProvenance(ReadFile(deny)) != golden) ++torn;
    ++reads;
  }
  for (const int status : statuses)
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(WithoutProvenance(ReadFile(deny)), golden);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("._CN.deny", 0), std::string::npos)
        << entry.path();
}

// One list of several codes: each record's lines once, in the files' order,
// and one sum line for the whole list.
TEST(ZelvanDenyTest, NamedList_HoldsEveryCodesLinesWithOneSumLine) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());

  const RunResult named = RunWith({"--dir", dir.path(), "--name", "TWO", "CN", "RU"});
  ASSERT_EQ(RunWith({"--dir", dir.path(), "CN", "RU"}).status, kExitOk);

  EXPECT_EQ(named.status, kExitOk) << named.err;
  const std::vector<std::string> lines = LinesOf(ReadFile(dir / "_TWO.deny"));
  std::vector<std::string> denies;
  int sums = 0;
  for (const std::string& line : lines) {
    if (line.rfind("#", 0) == 0) {
      ++sums;
    } else {
      denies.push_back(line);
    }
  }
  std::vector<std::string> expected;
  std::int64_t total = 0;
  for (const char* code : {"CN", "RU"}) {
    const std::vector<std::string> own =
        LinesOf(ReadFile(dir / (std::string("_") + code + ".deny")));
    for (const std::string& line : own)
      if (line.rfind("#", 0) != 0) expected.push_back(line);
    total += std::stoll(own.back().substr(std::string("#  Sum is ").size()));
  }
  std::sort(denies.begin(), denies.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(denies, expected);
  EXPECT_EQ(sums, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "#  Sum is " + std::to_string(total));
  EXPECT_NE(named.out.find("TWO 地域の Deny from を、"), std::string::npos) << named.out;
}

// Every list that --replace writes begins with what it was made from: the
// program, the time, and each registry file's header; the rest is the list
// an append writes, and appended lists carry no such lines.
TEST(ZelvanDenyTest, Replace_ListsBeginWithTheirProgramTimeAndRegistryHeaders) {
  struct Case {
    std::vector<std::string> args;
    std::string list;
  };
  const Case cases[] = {
      {{"CN"}, "_CN.deny"},
      {{"--family", "both", "--format", "nginx", "CN"}, "_CN.deny"},
      {{"--all"}, "_CN.deny"},
      {{"--name", "TWO", "CN", "RU"}, "_TWO.deny"},
      {{"--format", "nft", "--family", "both", "CN"}, "_CN.nft"},
      {{"--format", "ipset", "CN"}, "_CN.ipset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.list);
    TempDir replaced;
    TempDir appended;
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, replaced.path());
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, appended.path());
    // The LACNIC file says nothing of itself.
    const std::string lacnic = ReadFile(replaced / "delegated-lacnic-extended-latest");
    const std::string withoutHeader = lacnic.substr(lacnic.find("\n2|lacnic|") + 1);
    const std::string records = withoutHeader.substr(withoutHeader.find('\n') + 1);
    WriteFile(replaced / "delegated-lacnic-extended-latest", records);
    WriteFile(appended / "delegated-lacnic-extended-latest", records);

    std::vector<std::string> args = {"--replace", "--dir", replaced.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::time_t before = std::time(nullptr);
    const RunResult run = RunWith(args);
    const std::time_t after = std::time(nullptr);
    args = {"--dir", appended.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(RunWith(args).status, kExitOk);
    ASSERT_EQ(run.status, kExitOk) << run.err;

    const std::string list = ReadFile(replaced / c.list);
    const std::string plain = ReadFile(appended / c.list);
    EXPECT_EQ(plain.find("# Written by"), std::string::npos);
    EXPECT_EQ(WithoutProvenance(list), plain);
    const std::vector<std::string> lines = LinesOf(list);
    ASSERT_GE(lines.size(), 6u);
    const std::string opening =
        std::string("# Written by zelvan-deny ") + ZELVAN_VERSION_TEXT + " at ";
    ASSERT_EQ(lines[0].rfind(opening, 0), 0u) << lines[0];
    std::tm when{};
    const std::string stamp = lines[0].substr(opening.size());
    ASSERT_NE(::strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%SZ from:", &when), nullptr) << stamp;
    const std::time_t written = ::timegm(&when);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
    EXPECT_EQ(lines[1],
              "#   delegated-afrinic-extended-latest: afrinic, serial 20261231, records to "
              "20261230, 9 records");
    EXPECT_EQ(lines[2],
              "#   delegated-apnic-extended-latest: apnic, serial 20261231, records to 20261230, "
              "12 records");
    EXPECT_EQ(lines[4], "#   delegated-lacnic-extended-latest: no header line");
  }
}

// --replace holds each list against the one it replaces by the sums it reads
// back in the list's own form: in every form, a list of CN that lost its
// largest record, or grew threefold, is refused and its old file stays; with
// that limit off it is written.
TEST(ZelvanDenyTest, ReplaceLimits_InEveryForm_RefuseAListThatShrankOrGrewTooMuch) {
  struct Change {
    const char* what;
    const char* file;
    std::string from;
    std::string to;
    const char* said;
    const char* option;  // the limit, which 0 takes off
  };
  const std::string largest = "apnic|CN|ipv4|36.0.0.0|1048576|20100922|allocated|A92E1062\n";
  const Change changes[] = {
      {"shrunk", "delegated-apnic-extended-latest", largest, "",
       "would list 4864 IPv4 addresses, 99 % fewer than the 1053440 of the list it replaces",
       "--max-shrink"},
      {"grown", "delegated-apnic-extended-latest", largest,
       largest + "apnic|CN|ipv4|24.0.0.0|2097152|20100922|allocated|A92E1062\n",
       "would list 3150592 IPv4 addresses, 199 % more than the 1053440 of the list it replaces",
       "--max-growth"},
  };
  for (const Form& form : Forms()) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(form.name) + ", " + change.what);
      TempDir dir;
      TempDir out;
      std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
      const std::vector<std::string> args = {"--dir",   dir.path(), "--out", out.path(), "--format",
                                             form.name, "--family", "both",  "--replace"};
      std::vector<std::string> write = args;
      write.push_back("CN");
      ASSERT_EQ(RunWith(write).status, kExitOk);
      std::vector<std::pair<std::string, std::string>> before;
      for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        before.emplace_back(entry.path(), ReadFile(entry.path()));
      const std::string source = dir / change.file;
      std::string text = ReadFile(source);
      const std::size_t at = text.find(change.from);
      ASSERT_NE(at, std::string::npos);
      WriteFile(source, text.replace(at, change.from.size(), change.to));

      const RunResult refused = RunWith(write);

      EXPECT_EQ(refused.status, kExitFailure);
      EXPECT_NE(refused.err.find(change.said), std::string::npos) << refused.err;
      std::size_t named = 0;
      for (const auto& [path, bytes] : before) {
        if (refused.err.find(path + ": would list") == std::string::npos) continue;
        ++named;
        EXPECT_EQ(ReadFile(path), bytes) << path;
      }
      EXPECT_GE(named, 1u) << refused.err;

      std::vector<std::string> unlimited = args;
      unlimited.insert(unlimited.end(), {change.option, "0", "CN"});
      const RunResult written = RunWith(unlimited);
      EXPECT_EQ(written.status, kExitOk) << written.err;
      std::size_t changed = 0;
      for (const auto& [path, bytes] : before)
        if (refused.err.find(path + ": would list") != std::string::npos)
          changed += ReadFile(path) != bytes;
      EXPECT_EQ(changed, named);
    }
  }
}

// A report names the file that holds the list, in every form and family,
// for the passes of each code and for a named list: the form's own file, or for a form of
// a file per family, the first family's.
TEST(ZelvanDenyTest, EveryReport_NamesAFileTheWriteWrote) {
  for (const Form& form : Forms()) {
    for (const char* family : {"ipv4", "ipv6", "both"}) {
      for (const bool named : {false, true}) {
        SCOPED_TRACE(std::string(form.name) + " " + family + (named ? " --name" : ""));
        TempDir out;
        std::vector<std::string> args = {"--dir",    ZELVAN_EXAMPLES_DIR, "--out",    out.path(),
                                         "--format", form.name,           "--family", family};
        if (named) args.insert(args.end(), {"--name", "ASIA"});
        args.insert(args.end(), {"CN", "JP"});

        const RunResult run = RunWith(args);

        ASSERT_EQ(run.status, kExitOk) << run.err;
        std::size_t shown = 0;
        for (const std::string& line : LinesOf(run.out)) {
          if (line.rfind(out.path(), 0) != 0) continue;
          ++shown;
          EXPECT_TRUE(std::filesystem::is_regular_file(line)) << line;
        }
        EXPECT_EQ(shown, named ? 1u : 10u) << run.out;
      }
    }
  }
}

}  // namespace
}  // namespace zelvan
