// zelvan-deny stopped at bad moments: by a signal, by a reader that goes
// away, or by SIGKILL in the middle of a write; and what the next run makes
// of what such a run left.
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "delegatedgenerator.h"
#include "sumcheck.h"
#include "tempdir.h"
#include "withoutprovenance.h"
#include "zelvandeny.h"

namespace zelvan {
namespace {

using testing::CheckSumLines;
using testing::LinesOf;
using testing::NamesIn;
using testing::ReadFile;
using testing::SumCheck;
using testing::TempDir;
using testing::WriteFile;

// Starts the real program with its standard output and error in files, or
// standard output on `outFd` when it is not -1.
pid_t Start(const std::vector<std::string>& args, const std::string& errPath, int outFd = -1) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (outFd >= 0) {
    ::dup2(outFd, STDOUT_FILENO);
  } else {
    ::freopen("/dev/null", "w", stdout);
  }
  ::freopen(errPath.c_str(), "w", stderr);
  std::vector<char*> argv = {const_cast<char*>("zelvan-deny")};
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(ZELVAN_DENY_PROGRAM, argv.data());
  ::_exit(127);
}

int Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Waits up to ten seconds for `ready`; false when it never came.
template <typename Ready>
bool WaitFor(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready())
    if (std::chrono::steady_clock::now() > end) return false;
  return true;
}

std::vector<std::string> HiddenNames(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : NamesIn(folder))
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

// A large made-up APNIC file of CN's records, so that its list is written
// in one long write.
std::string LargeSource(int records) {
  std::string source;
  for (int i = 0; i < records; ++i)
    source += "apnic|CN|ipv4|" + std::to_string(1 + i / 65536) + "." +
              std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) +
              ".0|256|20100101|allocated\n";
  return source;
}

TEST(InterruptionTest, SignalBeforeTheRename_RemovesTheNewFileAndKeepsTheOldList) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    TempDir other;
    std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
    // APNIC's part goes to a list in another folder, whose lock the test
    // holds: the run waits there with the first list's new file written.
    const std::string apnic = other / "delegated-apnic-extended-latest";
    std::filesystem::rename(dir / "delegated-apnic-extended-latest", apnic);
    WriteFile(dir / "_CN.deny", "old\n");
    WriteFile(other / "_CN.deny", "old\n");
    const int held = ::open((other / "_CN.deny").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const pid_t run =
        Start({"--replace", "--dir", dir.path(), "--apnic", apnic, "CN"}, dir / "err.txt");
    const bool waiting = WaitFor([&] { return !HiddenNames(dir.path()).empty(); });
    ::kill(run, signal);
    const int status = Wait(run);
    ::close(held);

    ASSERT_TRUE(waiting) << "no new file appeared; signal " << signal;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>{}) << "signal " << signal;
    EXPECT_EQ(ReadFile(dir / "_CN.deny"), "old\n");
    EXPECT_EQ(ReadFile(other / "_CN.deny"), "old\n");
  }
}

TEST(InterruptionTest, LeftoverOfAKilledRun_IsRemovedByTheNextAndCounted) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  const std::string leftover = dir / "._CN.deny.k1LLed";
  const std::string live = dir / "._KR.deny.L1veRn";
  WriteFile(leftover, "    Deny from 1.0.1.0/24\n");
  WriteFile(live, "    Deny from 1.0.1.0/24\n");
  const timeval hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::utimes(leftover.c_str(), hourAgo);
  ::utimes(live.c_str(), hourAgo);
  // A run that is still writing holds its new file locked.
  const int held = ::open(live.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  std::ostringstream out;
  std::ostringstream err;
  const int status = RunZelvanDeny({"--replace", "--dir", dir.path(), "CN"}, out, err);
  ::close(held);

  EXPECT_EQ(status, kExitOk) << err.str();
  EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>{"._KR.deny.L1veRn"});
  EXPECT_EQ(err.str(), "zelvan-deny: " + dir.path() +
                           "/ に残っていた書きかけの一時ファイル 1 個を削除しました。\n");
}

TEST(InterruptionTest, ReaderGoneAway_IsAWriteFailureWithEveryListWhole) {
  TempDir dir;
  std::filesystem::copy(ZELVAN_EXAMPLES_DIR, dir.path());
  TempDir expected;
  TempDir out;
  std::ostringstream ignored;
  ASSERT_EQ(RunZelvanDeny({"--replace", "--all", "--dir", dir.path(), "--out", expected.path()},
                          ignored, ignored),
            kExitOk);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);

  const pid_t run = Start({"--replace", "--all", "--dir", dir.path(), "--out", out.path()},
                          dir / "err.txt", pipeFds[1]);
  ::close(pipeFds[1]);
  const int status = Wait(run);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kExitFailure);
  EXPECT_NE(ReadFile(dir / "err.txt").find("cannot write to standard output"), std::string::npos)
      << ReadFile(dir / "err.txt");
  EXPECT_EQ(NamesIn(out.path()), NamesIn(expected.path()));
  for (const std::string& name : NamesIn(expected.path()))
    EXPECT_EQ(testing::WithoutProvenance(ReadFile(out / name)),
              testing::WithoutProvenance(ReadFile(expected / name)))
        << name;
}

// Whether every line of a list appended to again and again is a whole line.
bool AllLinesWhole(const std::string& content, std::string& bad) {
  const auto isWhole = [](const std::string& line) {
    const auto only = [&](std::size_t from, const char* allowed) {
      return line.size() > from && line.find_first_not_of(allowed, from) == std::string::npos;
    };
    const std::string deny = "    Deny from ";
    const std::string sum = "#  Sum is ";
    if (line.compare(0, deny.size(), deny) == 0)
      return only(deny.size(), "0123456789./") && line.find('/') != std::string::npos &&
             line.back() != '/';
    return line.compare(0, sum.size(), sum) == 0 && only(sum.size(), "0123456789");
  };
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) {
    if (!isWhole(line)) {
      bad = line;
      return false;
    }
  }
  return content.empty() || content.back() == '\n';
}

TEST(InterruptionTest, KilledInTheMiddleOfAnAppend_NextRunLeavesOnlyWholeLines) {
  TempDir dir;
  for (const char* registry : {"afrinic", "arin", "lacnic", "ripencc"})
    WriteFile(dir / (std::string("delegated-") + registry + "-extended-latest"), "");
  WriteFile(dir / "delegated-apnic-extended-latest", LargeSource(400000));
  const std::string deny = dir / "_CN.deny";

  const pid_t run = Start({"--dir", dir.path(), "CN"}, dir / "err.txt");
  // Killed as soon as APNIC's part starts to grow, past AFRINIC's sum line:
  // its one long write is cut, nearly always in the middle of a line.
  WaitFor([&] {
    struct stat info {};
    return ::stat(deny.c_str(), &info) == 0 && info.st_size > 100;
  });
  ::kill(run, SIGKILL);
  Wait(run);
  const std::string killed = ReadFile(deny);

  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunZelvanDeny({"--dir", dir.path(), "CN"}, out, err), kExitOk) << err.str();

  const std::string content = ReadFile(deny);
  std::string bad;
  EXPECT_TRUE(AllLinesWhole(content, bad)) << "a part line: '" << bad << "'";
  if (!killed.empty() && killed.back() != '\n') {
    EXPECT_NE(err.str().find("の末尾の書きかけの行"), std::string::npos) << err.str();
  }
  // What the second run appended is its whole list.
  const SumCheck check = CheckSumLines(content.substr(killed.rfind('\n') + 1));
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.lastSum, 400000 * 256);
}

// The address space the process has mapped, in bytes.
std::size_t MappedBytes() {
  std::istringstream status(ReadFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

// A run that cannot get the memory it needs, on any thread, says so in one
// line and exits with 1; the old lists stay and no new file is left.
TEST(InterruptionTest, OutOfMemory_IsOneLineAndExitOneWithTheOldListsKept) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps more than any limit here leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer maps more than any limit here leaves";
#endif
#endif
  TempDir dir;
  TempDir out;
  bench::DelegatedGenerator(0.5).WriteFiles(dir.path());
  WriteFile(out / "_CN.deny", "old\n");
  for (const char* threads : {"1", "4"}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A little room beyond what is mapped already: far less than the lists
      // need, once the heap has given back what it does not use.
      ::malloc_trim(0);
      rlimit limit{};
      ::getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur = MappedBytes() + 3 * 1024 * 1024;
      std::ostringstream stdOut;
      std::ostringstream stdErr;
      ::setrlimit(RLIMIT_AS, &limit);
      const int status = RunZelvanDeny(
          {"--threads", threads, "--replace", "--all", "--dir", dir.path(), "--out", out.path()},
          stdOut, stdErr);
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_AS, &limit);
      WriteFile(out.path() + "/../err-" + threads, stdErr.str());
      ::_exit(status);
    }
    const int status = Wait(child);
    const std::string err = ReadFile(out.path() + "/../err-" + threads);
    std::filesystem::remove(out.path() + "/../err-" + threads);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitFailure) << threads << " threads: " << err;
    EXPECT_NE(err.find("not enough memory"), std::string::npos) << err;
    EXPECT_EQ(LinesOf(err).size(), 1u) << err;
    EXPECT_TRUE(ReadFile(out / "_CN.deny") == "old\n") << "the old list was replaced";
    EXPECT_EQ(NamesIn(out.path()).size(), 1u) << "new files were left";
  }
}

}  // namespace
}  // namespace zelvan
