#ifndef ZELVAN_CPUBUDGET_H
#define ZELVAN_CPUBUDGET_H

#include <optional>
#include <string>

namespace zelvan {

// The most workers that ever pay: past this they only wait for each other.
inline constexpr unsigned kMaxWorkers = 16;

// The processors that a cgroup v2 `cpu.max` text ("QUOTA PERIOD", or "max
// PERIOD") allows, rounded up; nothing for "max" or a text it cannot read.
std::optional<unsigned> CpusOfQuota(const std::string& cpuMax);

// How many workers (the calling thread among them) fit this process: the
// processors it may run on (its affinity mask, as `taskset` sets it), fewer
// when its cgroup's cpu.max quota, or a parent cgroup's, allows fewer, at
// most kMaxWorkers. At least 1.
unsigned MachineWorkers();

// A worker count as `--threads` or ZELVAN_THREADS give it: a whole number
// from 1 to 256; nothing for any other text.
std::optional<unsigned> ParseWorkerCount(const std::string& text);

}  // namespace zelvan

#endif  // ZELVAN_CPUBUDGET_H
