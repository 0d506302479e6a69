#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "archive/deflate_block.hpp"
#include "archive/level_choice.hpp"
#include "base/error.hpp"
#include "base/worker_pool.hpp"

namespace vesk::archive {

// One deflate stream made on several threads: the caller fills blocks of input, worker threads
// compress them independently (each primed with the 32 KiB before it), and the compressed
// blocks reach the sink in stream order. Only a few blocks are in flight at once, so memory
// stays the same however long the stream is; the caller waits when they are all taken.
//
// Threads. `room`, `commit`, `write`, `finish` and `abandon` are the caller's (Pack's thread);
// the workers of a WorkerPool, started at the first full block, compress. The sink, `levels->now`
// and the CRC belong to whichever worker holds the writing turn (`writing_`): one thread at a time,
// in order. Locks. `mutex_` guards the block lists, the writing turn and how the run ends; `crc_`
// and `current_` are not under it (the writing turn owns `crc_` until `finish` has seen every block
// written; `current_` is the caller's). The sink, the level choice and the compressors are
// called with `mutex_` released: the sink hands bytes to the feed, which has locks of its own, and
// holding both would let the feed's reader and the writers wait on each other.
// Stopping. A failure (the sink's, a compressor's, or `abandon`) is kept, wakes the caller, and
// every later call returns it; the workers finish the block in hand and the destructor stops and
// joins them, whatever was left undone.
class ParallelDeflate {
  public:
    // Gets the compressed bytes in order, one call at a time, from whichever thread has them.
    using Sink = std::function<Status(const std::uint8_t* data, std::size_t n)>;

    // No thread starts until a first block is full: a stream that fits one block is
    // compressed by the caller alone. Each block is deflated as `levels` says when given (asked
    // on the caller's thread as the block is handed over, and again as a thread begins it),
    // else with `engine` at `level`.
    ParallelDeflate(DeflateEngine engine, int level, unsigned workers, Sink sink,
                    LevelChoice* levels = nullptr);
    // Stops the workers and waits for them, whatever was left undone.
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Where the next input bytes go: never empty.
    std::span<std::uint8_t> room();
    // Takes `n` bytes written into `room()` as input.
    Status commit(std::size_t n);
    // Copies input in.
    Status write(const std::uint8_t* data, std::size_t n);
    // Compresses the rest as the stream's last block and waits until everything reached the sink.
    Status finish();
    // Makes every later call fail with `why` and lets the workers stop early.
    void abandon(Error why);

    // The CRC-32 and the length of all the input (known after `finish`).
    std::uint32_t crc() const { return crc_; }
    std::uint64_t inputSize() const { return inputSize_; }

    // Input bytes per block.
    static constexpr std::size_t kBlock = 256 * 1024;

  private:
    struct Block;
    class Deflaters;
    Block* takeFree(std::unique_lock<std::mutex>& lock);
    Status submit(bool last);
    // On a worker: deflates `b`, then writes what is ready in order if no other thread is.
    void deflate(Block* b, unsigned worker);
    void writeReady(std::unique_lock<std::mutex>& lock);
    static Status compress(BlockDeflater& deflater, Block& b);
    void failWith(Error e);  // with the lock held
    Status failure();        // with the lock held

    const DeflateChoice base_;
    const unsigned workers_;
    Sink sink_;
    LevelChoice* levels_;

    std::mutex mutex_;
    std::condition_variable blockFree_;  // a block came back, or the run failed
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<Block*> free_;
    std::deque<Block*> ordered_;  // submitted, not yet written, in stream order
    bool writing_ = false;        // a thread is handing blocks to the sink
    bool stop_ = false;
    std::optional<Error> failure_;
    std::atomic<bool> failed_{false};  // failure_ is set: seen without the lock
    bool started_ = false;             // a block went to the workers (the caller's)

    Block* current_ = nullptr;  // being filled by the caller
    std::uint32_t crc_ = 0;
    std::uint64_t inputSize_ = 0;

    // Each worker's deflaters, touched by that worker alone.
    std::vector<Deflaters> deflaters_;
    // Last, so that it goes first: its workers are joined before anything they touch goes.
    WorkerPool pool_;
};

}  // namespace vesk::archive
