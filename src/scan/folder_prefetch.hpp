#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "scan/folder_reader.hpp"

namespace vesk::scan {

// Reads the folders a walk will enter soon on threads of their own, so that on a machine of
// several cores the system's status reads of one folder overlap those of the next. The walk
// posts each folder's subfolders as it comes to the folder and takes them in the order it enters
// them; a folder no helper has begun yet it reads itself rather than wait. Only a bounded number
// of folders is read ahead, so memory does not grow with the tree.
//
// Threads. `post` and `take` are the walk's (the scan's thread); the helpers are the workers of a
// WorkerPool, each reading with a reader of its own: every change that may let a helper read one
// more folder (a folder posted, one read ahead taken) gives the helpers one more turn.
// Locks. `mutex_` guards the queue, each slot's state and work, and the count read ahead; a folder
// is read, and a turn given, with it released.
// Stopping. The destructor stops the helpers once each has finished the folder in hand; a read's
// failure is part of its FolderWork, told to the walk, never lost on a helper.
class FolderPrefetch {
  public:
    struct Slot;
    using Ticket = std::shared_ptr<Slot>;
    using MakeReader = std::function<std::unique_ptr<FolderReader>()>;

    // `helpers` threads, each with a reader of its own made by `make`; none reads nothing ahead.
    FolderPrefetch(const MakeReader& make, unsigned helpers);
    // Stops the helpers once each has finished the folder in hand.
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    // Posts the folders the walk enters next, in the order it enters them: before any posted
    // earlier, since a walk depth first enters a folder's subfolders before its parent's later
    // ones.
    std::vector<Ticket> post(std::vector<std::string> rels);
    // The posted folder's work, read with `own` here when no helper has begun it.
    FolderWork take(const Ticket& ticket, FolderReader& own);

    // How many folders the helpers read ahead of the walk at most.
    static constexpr std::size_t kMostAhead = 64;

  private:
    // On a helper: reads the posted folder the walk needs last, if it may read one more ahead.
    void helpOnce(FolderReader& reader);
    // Gives the helpers `n` more turns: one for each change that may let one of them read.
    void offer(std::size_t n);

    std::vector<std::unique_ptr<FolderReader>> readers_;  // one per helper, its own
    std::mutex mutex_;
    std::condition_variable read_;  // a helper finished a folder
    std::deque<Ticket> queue_;      // posted, not begun; the walk's next first
    std::size_t ahead_ = 0;         // begun by helpers, not yet taken
    bool stop_ = false;
    // Last, so that it goes first: the helpers are joined before anything they touch goes.
    WorkerPool pool_;
};

}  // namespace vesk::scan
