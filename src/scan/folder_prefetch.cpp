#include "scan/folder_prefetch.hpp"

#include <algorithm>
#include <cstdint>

namespace vesk::scan {

struct FolderPrefetch::Slot {
    std::string rel;
    enum class State : std::uint8_t { Posted, Reading, Read } state = State::Posted;
    FolderWork work;
};

FolderPrefetch::FolderPrefetch(const MakeReader& make, unsigned helpers) : pool_(helpers) {
    for (unsigned i = 0; i < helpers; ++i) readers_.push_back(make());
}

FolderPrefetch::~FolderPrefetch() {
    std::lock_guard lock(mutex_);
    stop_ = true;
}

void FolderPrefetch::offer(std::size_t n) {
    for (; n > 0; --n) pool_.post([this](unsigned helper) { helpOnce(*readers_[helper]); });
}

std::vector<FolderPrefetch::Ticket> FolderPrefetch::post(std::vector<std::string> rels) {
    std::vector<Ticket> tickets;
    tickets.reserve(rels.size());
    for (auto& rel : rels) {
        auto slot = std::make_shared<Slot>();
        slot->rel = std::move(rel);
        tickets.push_back(std::move(slot));
    }
    if (readers_.empty() || tickets.empty()) return tickets;
    {
        std::lock_guard lock(mutex_);
        queue_.insert(queue_.begin(), tickets.begin(), tickets.end());
    }
    offer(tickets.size());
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
    FolderWork work = std::move(ticket->work);
    lock.unlock();
    offer(1);
    return work;
}

void FolderPrefetch::helpOnce(FolderReader& reader) {
    std::unique_lock lock(mutex_);
    // The walk takes its next folder itself, and the helpers the one it needs last: each goes its
    // own way through the posted folders, and the walk seldom waits for a folder a helper is still
    // reading (a chain of single folders would hand over at every step).
    if (stop_ || queue_.size() <= 1 || ahead_ >= kMostAhead) return;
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

}  // namespace vesk::scan
