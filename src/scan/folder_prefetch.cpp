#include "scan/folder_prefetch.hpp"

#include <algorithm>
#include <cstdint>

namespace vesk::scan {

struct FolderPrefetch::Slot {
    std::string rel;
    enum class State : std::uint8_t { Posted, Reading, Read } state = State::Posted;
    FolderWork work;
};

FolderPrefetch::FolderPrefetch(const MakeReader& make, unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i) {
        threads_.emplace_back([this, reader = make()] { help(*reader); });
    }
}

FolderPrefetch::~FolderPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    posted_.notify_all();
    for (auto& t : threads_) t.join();
}

std::vector<FolderPrefetch::Ticket> FolderPrefetch::post(std::vector<std::string> rels) {
    std::vector<Ticket> tickets;
    tickets.reserve(rels.size());
    for (auto& rel : rels) {
        auto slot = std::make_shared<Slot>();
        slot->rel = std::move(rel);
        tickets.push_back(std::move(slot));
    }
    if (threads_.empty() || tickets.empty()) return tickets;
    {
        std::lock_guard lock(mutex_);
        queue_.insert(queue_.begin(), tickets.begin(), tickets.end());
    }
    posted_.notify_all();
    return tickets;
}

FolderWork FolderPrefetch::take(const Ticket& ticket, FolderReader& own) {
    std::unique_lock lock(mutex_);
    if (ticket->state == Slot::State::Posted) {
        auto at = std::find(queue_.begin(), queue_.end(), ticket);
        if (at != queue_.end()) queue_.erase(at);
        lock.unlock();
        return own.read(ticket->rel);
    }
    read_.wait(lock, [&] { return ticket->state == Slot::State::Read; });
    --ahead_;
    lock.unlock();
    posted_.notify_all();
    return std::move(ticket->work);
}

void FolderPrefetch::help(FolderReader& reader) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The walk takes its next folder itself, and the helpers the one it needs last: each
        // goes its own way through the posted folders, and the walk seldom waits for a folder
        // a helper is still reading (a chain of single folders would hand over at every step).
        posted_.wait(lock, [&] { return stop_ || (queue_.size() > 1 && ahead_ < kMostAhead); });
        if (stop_) return;
        Ticket slot = queue_.back();
        queue_.pop_back();
        slot->state = Slot::State::Reading;
        ++ahead_;
        lock.unlock();
        FolderWork work = reader.read(slot->rel);
        lock.lock();
        slot->work = std::move(work);
        slot->state = Slot::State::Read;
        read_.notify_all();
    }
}

}  // namespace vesk::scan
