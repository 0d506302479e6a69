#include "archive/parallel_deflate.hpp"

#include <algorithm>
#include <cstring>

namespace vesk::archive {
namespace {

// How far back deflate's matches reach: each block is primed with this much of the stream
// before it, so splitting the stream costs almost nothing in size.
constexpr std::size_t kHistory = 32 * 1024;

}  // namespace

// A worker's deflaters, one per way of deflating it has been asked for, made when first needed.
class ParallelDeflate::Deflaters {
  public:
    Result<BlockDeflater*> forChoice(DeflateChoice c) {
        for (auto& [choice, deflater] : made_) {
            if (choice == c) return deflater.get();
        }
        auto made = BlockDeflater::make(c.engine, c.level);
        if (!made) return fail(made.error());
        made_.emplace_back(c, std::move(*made));
        return made_.back().second.get();
    }

  private:
    std::vector<std::pair<DeflateChoice, std::unique_ptr<BlockDeflater>>> made_;
};

struct ParallelDeflate::Block {
    // The history, right-aligned in the first kHistory bytes, then the input.
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(kHistory + kBlock);
    std::size_t history = 0;
    std::size_t length = 0;
    DeflateChoice how{DeflateEngine::Zlib, 1};
    bool last = false;
    bool done = false;  // compressed (or passed over after a failure)
    std::vector<std::uint8_t> out;
    std::uint32_t crc = 0;

    std::span<const std::uint8_t> historyBytes() const {
        return {in.data() + kHistory - history, history};
    }
    std::span<const std::uint8_t> input() const { return {in.data() + kHistory, length}; }
};

ParallelDeflate::ParallelDeflate(DeflateEngine engine, int level, unsigned workers, Sink sink,
                                 LevelChoice* levels)
    : base_{engine, level},
      workers_(std::max(workers, 1u)),
      sink_(std::move(sink)),
      levels_(levels),
      deflaters_(workers_),
      pool_(workers_) {
    blocks_.push_back(std::make_unique<Block>());
    current_ = blocks_.back().get();
}

ParallelDeflate::~ParallelDeflate() {
    // A block a worker has in hand is finished but goes nowhere; the rest are dropped.
    std::lock_guard lock(mutex_);
    stop_ = true;
}

std::span<std::uint8_t> ParallelDeflate::room() {
    return {current_->in.data() + kHistory + current_->length, kBlock - current_->length};
}

Status ParallelDeflate::commit(std::size_t n) {
    if (failed_.load(std::memory_order_relaxed)) {
        std::lock_guard lock(mutex_);
        return failure();
    }
    current_->length += n;
    inputSize_ += n;
    return current_->length == kBlock ? submit(false) : Status{};
}

Status ParallelDeflate::write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        auto r = room();
        std::size_t take = std::min(n, r.size());
        std::memcpy(r.data(), data, take);
        if (auto s = commit(take); !s) return s;
        data += take;
        n -= take;
    }
    return {};
}

Status ParallelDeflate::finish() {
    if (failed_.load(std::memory_order_relaxed)) {
        std::lock_guard lock(mutex_);
        return failure();
    }
    return submit(true);
}

void ParallelDeflate::abandon(Error why) {
    std::lock_guard lock(mutex_);
    failWith(std::move(why));
}

Status ParallelDeflate::failure() {
    return failure_ ? fail(*failure_) : Status{};
}

void ParallelDeflate::failWith(Error e) {
    if (!failure_) failure_ = std::move(e);
    failed_.store(true, std::memory_order_relaxed);
    blockFree_.notify_all();
}

Status ParallelDeflate::compress(BlockDeflater& deflater, Block& b) {
    b.out.clear();
    b.crc = deflater.crc(b.input());
    return deflater.deflate(b.historyBytes(), b.input(), b.last, b.out);
}

Status ParallelDeflate::submit(bool last) {
    Block* b = current_;
    b->last = last;
    b->how = levels_ != nullptr ? levels_->next() : base_;
    if (last && !started_) {
        // The whole stream is this one block: no thread is worth starting for it.
        current_ = nullptr;
        auto deflater = BlockDeflater::make(b->how.engine, b->how.level);
        if (!deflater) return fail(deflater.error());
        if (auto s = compress(**deflater, *b); !s) return s;
        crc_ = b->crc;
        return b->out.empty() ? Status{} : sink_(b->out.data(), b->out.size());
    }
    started_ = true;

    // Read before `b` is handed over: once compressed and given back, it may be the next block
    // taken, and taking a block clears its lengths.
    const std::size_t length = b->length;
    const std::size_t keep = std::min(kHistory, b->history + length);

    std::unique_lock lock(mutex_);
    if (failure_) return failure();
    ordered_.push_back(b);
    lock.unlock();
    pool_.post([this, b](unsigned worker) { deflate(b, worker); });
    lock.lock();
    if (last) {
        current_ = nullptr;
        // The last block taken off `ordered_` may still be on its way to the sink.
        blockFree_.wait(lock, [&] { return (ordered_.empty() && !writing_) || failure_; });
        return failure();
    }
    Block* next = takeFree(lock);
    if (next == nullptr) return failure();
    lock.unlock();

    // The stream's last bytes before the next block. Only this thread writes a block's input,
    // so `b`'s input may be read here even if it has been compressed and given back meanwhile
    // (it may even be `next`: memmove allows the overlap).
    std::memmove(next->in.data() + kHistory - keep, b->in.data() + kHistory + length - keep, keep);
    next->history = keep;
    current_ = next;
    return {};
}

ParallelDeflate::Block* ParallelDeflate::takeFree(std::unique_lock<std::mutex>& lock) {
    // Enough blocks that every worker has one to compress and one waiting, and the caller one
    // to fill.
    const std::size_t most = 2 * static_cast<std::size_t>(workers_) + 2;
    for (;;) {
        if (failure_) return nullptr;
        Block* b = nullptr;
        if (!free_.empty()) {
            b = free_.back();
            free_.pop_back();
        } else if (blocks_.size() < most) {
            blocks_.push_back(std::make_unique<Block>());
            b = blocks_.back().get();
        }
        if (b != nullptr) {
            b->history = 0;
            b->length = 0;
            b->last = false;
            b->done = false;
            return b;
        }
        blockFree_.wait(lock);
    }
}

void ParallelDeflate::deflate(Block* b, unsigned worker) {
    std::unique_lock lock(mutex_);
    if (stop_) return;
    Status s;
    if (!failure_) {
        lock.unlock();
        if (levels_ != nullptr) b->how = levels_->now(b->how);
        auto deflater = deflaters_[worker].forChoice(b->how);
        s = deflater ? compress(**deflater, *b) : fail(deflater.error());
        lock.lock();
    }
    if (!s) failWith(s.error());
    b->done = true;
    writeReady(lock);
}

void ParallelDeflate::writeReady(std::unique_lock<std::mutex>& lock) {
    // One thread at a time hands blocks to the sink, in order; the others leave it their
    // finished blocks and go back to compressing.
    if (writing_) return;
    writing_ = true;
    while (!failure_ && !stop_ && !ordered_.empty() && ordered_.front()->done) {
        Block* b = ordered_.front();
        ordered_.pop_front();
        lock.unlock();
        Status s = b->out.empty() ? Status{} : sink_(b->out.data(), b->out.size());
        crc_ = crcCombine(crc_, b->crc, b->length);
        lock.lock();
        if (!s) failWith(s.error());
        free_.push_back(b);
        blockFree_.notify_all();
    }
    writing_ = false;
    blockFree_.notify_all();
}

}  // namespace vesk::archive
