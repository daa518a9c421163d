#include "workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

TEST(RunWaitingTest, EveryTask_RunsOnce_ForAnyThreadCount) {
  for (const std::size_t threads : {0u, 1u, 4u, 64u}) {
    for (const std::size_t count : {0u, 1u, 5u, 300u}) {
      std::vector<std::atomic<int>> runs(count);
      RunWaiting(count, threads, [&](std::size_t task) { ++runs[task]; });
      for (std::size_t task = 0; task < count; ++task)
        EXPECT_EQ(runs[task].load(), 1) << threads << " threads, task " << task << " of " << count;
    }
  }
}

// Tasks that wait run side by side even where the process has one CPU: each
// here waits until all have started, which one after another never happens.
TEST(RunWaitingTest, TasksThatWait_RunSideBySide) {
  constexpr std::size_t kTasks = 8;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t started = 0;
  std::atomic<int> metAll{0};
  RunWaiting(kTasks, kTasks, [&](std::size_t) {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    changed.notify_all();
    if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == kTasks; }))
      ++metAll;
  });
  EXPECT_EQ(metAll.load(), static_cast<int>(kTasks));
}

TEST(RunWaitingTest, TaskThatThrows_IsThrownOnceAllHaveStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(RunWaiting(40, 6,
                          [&](std::size_t task) {
                            ++running;
                            if (task == 2) throw std::runtime_error("task 2");
                            --running;
                          }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 1);
}

}  // namespace
}  // namespace zelvan
