#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// A fixed number of worker threads that run posted tasks in the order they were posted: the one
// tool of the program's threaded designs (the folder read-ahead, the parallel deflate). Each design
// owns a pool and keeps its own rules of what to hand over and when.
//
// Threads. `post` is called from the owning design's threads; each task runs on one worker and is
// told which one (0 to size() - 1), so that a design keeps per-worker state (a folder reader, a
// deflater) without a lock. The threads start with the first task, so a pool that is never used
// costs nothing.
// Locks. `mutex_` guards the tasks and `stop_`; no task runs with it held.
// Stopping. The destructor drops the tasks not begun, lets each worker finish the one in hand,
// and joins them: a design that must know its tasks ran waits for that itself, and makes sure
// they touch nothing of it once it has begun to go (it is destroyed first among its members).
class WorkerPool {
  public:
    using Task = std::function<void(unsigned worker)>;

    explicit WorkerPool(unsigned workers) : workers_(workers) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return workers_; }
    // Runs `task` on the next free worker; nothing when the pool has none.
    void post(Task task);

  private:
    void run(unsigned worker);

    const unsigned workers_;
    std::once_flag started_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a task was posted, or the pool stops
    std::deque<Task> tasks_;
    bool stop_ = false;
};

}  // namespace vesk
