#include "workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace zelvan {
namespace {

TEST(WorkerPoolTest, EveryTaskOfEveryBatch_RunsOnceOnAWorkerOfThePool) {
  for (const unsigned workers : {1u, 2u, 7u}) {
    WorkerPool pool(workers);
    ASSERT_EQ(pool.size(), workers);
    for (const std::size_t count : {0u, 1u, 5u, 300u}) {
      std::vector<std::atomic<int>> runs(count);
      std::atomic<bool> workerInRange{true};
      pool.Run(count, [&](std::size_t task, unsigned worker) {
        ++runs[task];
        if (worker >= workers) workerInRange = false;
      });
      for (std::size_t task = 0; task < count; ++task)
        EXPECT_EQ(runs[task].load(), 1) << workers << " workers, task " << task << " of " << count;
      EXPECT_TRUE(workerInRange);
    }
  }
}

TEST(WorkerPoolTest, TaskThatThrows_IsThrownByRunAfterTheBatch_AndThePoolGoesOn) {
  WorkerPool pool(4);
  std::atomic<int> running{0};
  EXPECT_THROW(pool.Run(50,
                        [&](std::size_t task, unsigned) {
                          ++running;
                          if (task == 3) throw std::runtime_error("task 3");
                          --running;
                        }),
               std::runtime_error);
  // Every other task that started has come back by then.
  EXPECT_EQ(running.load(), 1);

  std::atomic<int> done{0};
  pool.Run(10, [&](std::size_t, unsigned) { ++done; });
  EXPECT_EQ(done.load(), 10);
}

}  // namespace
}  // namespace zelvan
