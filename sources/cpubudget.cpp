#include "cpubudget.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <thread>

namespace zelvan {
namespace {

std::optional<unsigned> AffinityCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  const int count = CPU_COUNT(&set);
  return count > 0 ? std::optional<unsigned>(static_cast<unsigned>(count)) : std::nullopt;
}

// The text of a small file of the kernel's, up to `most` bytes; empty when
// it cannot be read. Plain calls, as every run asks at its start: the file
// streams took about twice as long.
std::string ReadSmallFile(const std::string& path, std::size_t most) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  while (text.size() < most) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The smallest quota of this process's cgroup and its parents, in cgroup v2.
std::optional<unsigned> QuotaCpus() {
  std::istringstream membership(ReadSmallFile("/proc/self/cgroup", 64 * 1024));
  std::string line;
  std::string path;
  while (std::getline(membership, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::optional<unsigned> fewest;
  for (;;) {
    const std::string limit =
        ReadSmallFile("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max", 256);
    if (!limit.empty()) {
      const std::optional<unsigned> cpus = CpusOfQuota(limit.substr(0, limit.find('\n')));
      if (cpus && (!fewest || *cpus < *fewest)) fewest = cpus;
    }
    if (path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return fewest;
}

}  // namespace

std::optional<unsigned> CpusOfQuota(const std::string& cpuMax) {
  std::istringstream in(cpuMax);
  std::string quotaText;
  long long period = 0;
  if (!(in >> quotaText >> period) || period <= 0 || quotaText == "max") return std::nullopt;
  long long quota = 0;
  std::istringstream quotaIn(quotaText);
  if (!(quotaIn >> quota) || !quotaIn.eof() || quota <= 0) return std::nullopt;
  const long long cpus = (quota + period - 1) / period;
  return static_cast<unsigned>(std::min<long long>(cpus, 1 << 20));
}

unsigned MachineWorkers() {
  const std::optional<unsigned> affinity = AffinityCpus();
  unsigned cpus = affinity ? *affinity : std::max(1u, std::thread::hardware_concurrency());
  if (const std::optional<unsigned> quota = QuotaCpus()) cpus = std::min(cpus, *quota);
  return std::clamp(cpus, 1u, kMaxWorkers);
}

std::optional<unsigned> ParseWorkerCount(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int count = std::stoi(text);
  if (count < 1 || count > 256) return std::nullopt;
  return static_cast<unsigned>(count);
}

}  // namespace zelvan
