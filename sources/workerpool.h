#ifndef ZELVAN_WORKERPOOL_H
#define ZELVAN_WORKERPOOL_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvan {

// Runs a batch of numbered tasks on a few threads, the calling one among
// them, and returns when all are done. The threads wait between batches;
// each is started when a batch first has work for it, so that small jobs
// do not pay for threads they never use.
class WorkerPool {
 public:
  // Tasks get a worker number below size(), so that each worker can keep
  // room of its own; the caller is worker 0.
  using Task = std::function<void(std::size_t task, unsigned worker)>;

  // `workers` counts the caller; 0 takes as many as this process may run at
  // once (MachineWorkers). With one worker no thread is ever started.
  explicit WorkerPool(unsigned workers = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return workers_; }
  // The workers whose threads run now, the caller among them: a batch given
  // this as `most` starts no thread.
  unsigned started() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Calls task(i, worker) once for each i below count, each i on one worker.
  // An exception thrown by a task is thrown here again once the batch has
  // ended (the first one, when several threw). Threads are made for at most
  // `most` workers (0: for all), for a batch too small to pay for more.
  void Run(std::size_t count, const Task& task, unsigned most = 0);

 private:
  // Takes part in every batch after the one numbered `seen`.
  void Work(unsigned worker, unsigned long seen);
  // Takes tasks of the current batch until none is left.
  void TakeTasks(unsigned worker);

  unsigned workers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable ended_;
  // The current batch: its task, its count, the next task to take, and the
  // threads still in it. Guarded by mutex_.
  const Task* task_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  unsigned busy_ = 0;
  unsigned long batch_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

// Calls task(i) once for each i below count, on up to `threads` threads at
// once, the calling one among them, and returns when all are done: for tasks
// that mostly wait for the system (a disk's flush), which a machine of few
// CPUs does better side by side than one after another. With fewer threads
// than asked for, the tasks still all run. The first exception a task throws
// is thrown here once all threads have stopped.
void RunWaiting(std::size_t count, std::size_t threads,
                const std::function<void(std::size_t)>& task);

}  // namespace zelvan

#endif  // ZELVAN_WORKERPOOL_H
