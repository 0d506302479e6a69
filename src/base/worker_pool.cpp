/*
 * Queues tasks for threads that start on the first post. Each worker takes the oldest task and
 * runs it unlocked, until the destructor sets stop_, wakes them all and joins them.
 */
#include "base/worker_pool.hpp"

namespace vesk {

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        tasks_.clear();
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::post(Task task) {
    if (workers_ == 0) return;
    std::call_once(started_, [this] {
        threads_.reserve(workers_);
        for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this, i] { run(i); });
    });
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::run(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The condition is tested before sleeping, so a task posted while all workers were busy is
        // still found.
        ready_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
        if (stop_) return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task(worker);
        task = nullptr;  // what it holds goes before the lock is taken again
        lock.lock();
    }
}

}  // namespace vesk
