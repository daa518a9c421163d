#include "workerpool.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "cpubudget.h"

namespace zelvan {

WorkerPool::WorkerPool(unsigned workers) : workers_(workers != 0 ? workers : MachineWorkers()) {
  threads_.reserve(workers_ - 1);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

void WorkerPool::Run(std::size_t count, const Task& task, unsigned most) {
  // The threads are all made before the batch starts: one made while others
  // work waits for their page faults to change the process's mappings, and
  // took five times as long.
  const std::size_t workers = most == 0 ? workers_ : std::min(most, workers_);
  const std::size_t wanted = std::min<std::size_t>(count, workers) - (count > 0 ? 1 : 0);
  while (threads_.size() < wanted) {
    const auto worker = static_cast<unsigned>(threads_.size()) + 1;
    try {
      threads_.emplace_back([this, worker, seen = batch_] { Work(worker, seen); });
    } catch (...) {
      // A system that refuses more threads (or the memory for one) gets the
      // work done by fewer.
      break;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  busy_ = static_cast<unsigned>(threads_.size());
  failure_ = nullptr;
  ++batch_;
  lock.unlock();
  started_.notify_all();
  TakeTasks(0);
  lock.lock();
  ended_.wait(lock, [this] { return busy_ == 0; });
  task_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerPool::Work(unsigned worker, unsigned long seen) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || batch_ != seen; });
      if (stopping_) return;
      seen = batch_;
    }
    TakeTasks(worker);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) ended_.notify_one();
  }
}

void WorkerPool::TakeTasks(unsigned worker) {
  for (;;) {
    std::size_t i = 0;
    const Task* task = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= count_ || failure_) return;
      i = next_++;
      task = task_;
    }
    try {
      (*task)(i, worker);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

void RunWaiting(std::size_t count, std::size_t threads,
                const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::exception_ptr failure;
  const auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        task(i);
      } catch (...) {
        // The first failure is thrown once all are done; the rest stop.
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(count, threads) - (count > 0 && threads > 0 ? 1 : 0);
  try {
    helpers.reserve(wanted);
    while (helpers.size() < wanted)
      helpers.emplace_back(take);
  } catch (...) {
    // Fewer threads take the same tasks.
  }
  take();
  for (std::thread& helper : helpers)
    helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zelvan
