#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::archive {

// A streaming writer of the restricted pax interchange format, for regular files only: a plain
// ustar header when the name and size fit its fields, and an extended header ('x') with `path`
// (and `size`) records ahead of the entry when they do not or the name is not pure ASCII. Every
// entry has time 0, owner and group 0 with empty names, and mode 0755 or 0644. The same bytes
// come out on every system.
class TarWriter {
  public:
    // Where the archive bytes go; an error stops the writer.
    using Sink = std::function<Status(const char* data, std::size_t n)>;

    explicit TarWriter(Sink sink) : sink_(std::move(sink)) {}

    // Starts an entry: its header blocks. `name` is the "/"-separated relative path.
    Status begin(std::string_view name, std::int64_t size, bool exec);
    // File data of the current entry; no more than its announced size in total.
    Status write(const char* data, std::size_t n);
    // Counts `n` bytes of file data that the caller put where the sink's bytes go (straight into
    // the compressor's input) as written to the current entry, with the same check as `write`.
    Status placed(std::size_t n);
    // Pads the entry's data to a whole block; the data written must match the announced size.
    Status end();
    // The end-of-archive marker: two zero blocks, and nothing after it.
    Status close();

    // The header blocks `begin` writes for such an entry (exposed for tests).
    static std::string header(std::string_view name, std::int64_t size, bool exec);

  private:
    Status put(const char* data, std::size_t n);

    Sink sink_;
    std::int64_t remaining_ = 0;  // data still owed to the current entry
    std::int64_t written_ = 0;    // data written to the current entry
};

}  // namespace vesk::archive
