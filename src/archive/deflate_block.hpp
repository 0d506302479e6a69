#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace vesk::archive {

// The deflate implementations packing can use.
enum class DeflateEngine { Isal, Zlib };

// Deflates one piece of a longer stream on its own: primed with the bytes that come before it,
// so that matches may reach back into them, and ended on a byte boundary (an empty stored block)
// unless it is the stream's last piece, which carries the final block. Pieces made this way and
// laid end to end form one ordinary deflate stream.
class BlockDeflater {
  public:
    // `level` is the engine's own (ISA-L 1-3, zlib 1-9).
    static Result<std::unique_ptr<BlockDeflater>> make(DeflateEngine engine, int level);
    virtual ~BlockDeflater() = default;

    // Appends the compressed `input` to `out`; `history` is what precedes it in the stream (its
    // last 32 KiB count). Fails only when the engine itself does.
    virtual Status deflate(std::span<const std::uint8_t> history,
                           std::span<const std::uint8_t> input, bool last,
                           std::vector<std::uint8_t>& out) = 0;
    // The CRC-32 of `data` alone, as the gzip trailer counts it.
    virtual std::uint32_t crc(std::span<const std::uint8_t> data) const = 0;
};

// The CRC-32 of two pieces laid end to end, from the CRC of each and the second's length.
std::uint32_t crcCombine(std::uint32_t first, std::uint32_t second, std::size_t secondLength);

}  // namespace vesk::archive
