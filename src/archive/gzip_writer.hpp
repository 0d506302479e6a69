#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/deflate_block.hpp"
#include "archive/level_choice.hpp"
#include "base/error.hpp"

namespace vesk::archive {

class ParallelDeflate;

// A streaming gzip compressor writing one member into an open file. The header holds no file
// name and a zero modification time. With one thread it deflates as one continuous stream on
// the caller's thread; with more, in blocks on worker threads (ParallelDeflate), which any
// gzip reader still sees as one ordinary member.
//
// Threads. Every public call is the caller's (Pack's thread). With more than one thread, `put`
// (the file write, and `onWritten`) runs on whichever deflating worker holds ParallelDeflate's
// writing turn, one at a time; `written_` is then that turn's, read by the caller only after
// `finish`.
class GzipWriter {
  public:
    using Engine = DeflateEngine;
    // ISA-L's igzip where it was built in (several times faster), zlib otherwise.
    static Engine fastest();

    struct Options {
        Engine engine = fastest();
        // Threads that deflate; 1: the caller's own.
        unsigned threads = 1;
        // The engine's level.
        int level = 1;
        // With more than one thread: chooses how each block is deflated, in place of the two
        // above.
        LevelChoice* levels = nullptr;
        // Hears the archive's length each time bytes reach the file; an error stops the writing
        // there (nobody wants the rest).
        std::function<Status(std::int64_t written)> onWritten;
    };
    // What this machine does best: the fastest engine, one deflating thread per usable core
    // (up to a few), and with more than one, a level that makes fewer bytes in no more time.
    static Options forThisMachine();

    // `path` names the file in error texts.
    static Result<std::unique_ptr<GzipWriter>> open(int fd, std::string path, Options options);
    // One thread at level 1.
    static Result<std::unique_ptr<GzipWriter>> open(int fd, std::string path,
                                                    Engine engine = fastest());
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    Status write(const void* data, std::size_t n);
    // Where the next input bytes may be put directly (never empty), for `commit` to take: a
    // file read into it is not copied again.
    std::span<std::uint8_t> room();
    Status commit(std::size_t n);
    // Compresses what is buffered, writes the trailer and everything still held.
    Status finish();
    // Makes every later write fail at once.
    void abandon();
    // Bytes written to the file so far.
    std::int64_t written() const { return written_; }
    // The first error met, kept so that a caller that only saw a failed write can tell why.
    const std::optional<Error>& failure() const { return failure_; }

  private:
    struct Engines;
    GzipWriter(int fd, std::string path);
    Status deflate(const std::uint8_t* data, std::size_t n, bool last);
    Status drain();
    Status put(const std::uint8_t* data, std::size_t n);
    Status failed(Error e);

    int fd_;
    std::string path_;
    std::vector<std::uint8_t> in_, out_;
    std::size_t inLength_ = 0, outLength_ = 0;
    std::int64_t written_ = 0;
    std::function<Status(std::int64_t)> onWritten_;
    std::unique_ptr<Engines> engines_;
    std::unique_ptr<ParallelDeflate> parallel_;
    std::optional<Error> failure_;
};

}  // namespace vesk::archive
