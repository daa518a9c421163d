#include "cpubudget.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "workerpool.h"

namespace zelvan {
namespace {

TEST(CpuBudgetTest, CgroupQuota_GivesTheProcessorsItAllowsRoundedUp) {
  struct Case {
    const char* cpuMax;
    std::optional<unsigned> cpus;
  };
  const Case cases[] = {
      {"max 100000", std::nullopt}, {"200000 100000", 2u},      {"150000 100000", 2u},
      {"50000 100000", 1u},         {"100000 0", std::nullopt}, {"-1 100000", std::nullopt},
      {"12x 100000", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CpusOfQuota(c.cpuMax), c.cpus) << "'" << c.cpuMax << "'";
}

TEST(CpuBudgetTest, WorkerCountText_IsAWholeNumberFromOneTo256) {
  struct Case {
    const char* text;
    std::optional<unsigned> count;
  };
  const Case cases[] = {
      {"1", 1u},
      {"4", 4u},
      {"256", 256u},
      {"0", std::nullopt},
      {"257", std::nullopt},
      {"-1", std::nullopt},
      {"+2", std::nullopt},
      {"2 ", std::nullopt},
      {"", std::nullopt},
      {"1000000", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseWorkerCount(c.text), c.count) << "'" << c.text << "'";
}

// taskset sets the mask that sched_getaffinity reads, for this thread here.
TEST(CpuBudgetTest, OneProcessorInTheAffinityMask_GivesOneWorkerAndAPoolWithoutThreads) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);

  const unsigned workers = MachineWorkers();
  WorkerPool pool;
  const std::thread::id caller = std::this_thread::get_id();
  bool allHere = true;
  pool.Run(64, [&](std::size_t, unsigned worker) {
    allHere = allHere && worker == 0 && std::this_thread::get_id() == caller;
  });
  ::sched_setaffinity(0, sizeof saved, &saved);

  EXPECT_EQ(workers, 1u);
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_TRUE(allHere);
  EXPECT_LE(MachineWorkers(), kMaxWorkers);
  EXPECT_GE(MachineWorkers(), 1u);
}

}  // namespace
}  // namespace zelvan
