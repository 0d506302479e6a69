#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vesk::pack {

// A streaming gzip compressor at level 1 writing one member into an open file. The header
// holds no file name and a zero modification time.
class GzipWriter {
  public:
    enum class Engine { Isal, Zlib };
    // ISA-L's igzip where it was built in (several times faster), zlib otherwise.
    static Engine fastest();

    // `path` names the file in error texts.
    static Result<std::unique_ptr<GzipWriter>> open(int fd, std::string path,
                                                    Engine engine = fastest());
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    Status write(const void* data, std::size_t n);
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
    Status failed(Error e);

    int fd_;
    std::string path_;
    std::vector<std::uint8_t> in_, out_;
    std::size_t inLength_ = 0, outLength_ = 0;
    std::int64_t written_ = 0;
    std::unique_ptr<Engines> engines_;
    std::optional<Error> failure_;
};

}  // namespace vesk::pack
