/*
 * Turns blocks of input into raw deflate pieces that join, in order, into one stream. `make` picks
 * an engine and starts it once; each `deflate` call then resets it, primes it with the bytes
 * before the block and appends the piece to the caller's vector. A piece that is not the last is
 * flushed to a byte boundary, and the last one closes the stream. Checksums are taken per block
 * and joined with crcCombine.
 */
#include "archive/deflate_block.hpp"

#include <zlib.h>

#include <algorithm>

#if defined(VESK_HAVE_ISAL)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace vesk::archive {
namespace {

// Deflate may come out a little larger than its input (stored blocks and their headers); the
// output grows by this much whenever it runs out of room.
std::size_t roomFor(std::size_t input) {
    // For 65,536 bytes this gives 65,536 + 4,096 + 1,024 = 70,656. The constant part still makes
    // room when no input is left but output is pending.
    return input + input / 16 + 1024;
}

class ZlibBlocks final : public BlockDeflater {
  public:
    ~ZlibBlocks() override {
        // deflateEnd is due only once deflateInit2 has succeeded, which open_ records.
        if (open_) deflateEnd(&z_);
    }

    Status start(int level) {
        // Negative window bits: raw deflate; the gzip wrapper is written around the pieces.
        // The largest hash table (memory level 9, 256 KiB more than the default) finds a few
        // more matches: blocks go to zlib when the link is slow and every byte counts.
        if (deflateInit2(&z_, level, Z_DEFLATED, -15, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
            return fail("could not start the gzip compressor");
        open_ = true;
        return {};
    }

    Status deflate(std::span<const std::uint8_t> history, std::span<const std::uint8_t> input,
                   bool last, std::vector<std::uint8_t>& out) override {
        if (deflateReset(&z_) != Z_OK) return fail("the gzip compressor failed");
        if (!history.empty()) {
            // Deflate reaches back 32 KiB at most, so only the tail of the history counts: of
            // 100,000 bytes, the last 32,768 are used, from offset 67,232.
            std::size_t keep = std::min<std::size_t>(history.size(), 32 * 1024);
            if (deflateSetDictionary(&z_, history.data() + history.size() - keep,
                                     static_cast<uInt>(keep)) != Z_OK)
                return fail("the gzip compressor failed");
        }
        z_.next_in = const_cast<Bytef*>(input.data());
        z_.avail_in = static_cast<uInt>(input.size());
        std::size_t length = out.size();
        for (;;) {
            // A resize may move the vector, so next_out is taken anew on each turn. `length`
            // counts the bytes in use, including what the caller already had there; the rest is
            // spare.
            if (out.size() - length < 64) out.resize(length + roomFor(z_.avail_in));
            z_.next_out = out.data() + length;
            z_.avail_out = static_cast<uInt>(out.size() - length);
            int rc = ::deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
            if (rc == Z_STREAM_ERROR) return fail("the gzip compressor failed");
            length = out.size() - z_.avail_out;
            // The last block is done only at Z_STREAM_END. Any other is done when its input is
            // taken and room is left over: a full buffer may mean that zlib still holds output.
            if (last ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
        }
        out.resize(length);
        return {};
    }

    std::uint32_t crc(std::span<const std::uint8_t> data) const override {
        return static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    }

  private:
    z_stream z_{};
    bool open_ = false;
};

#if defined(VESK_HAVE_ISAL)
class IsalBlocks final : public BlockDeflater {
  public:
    Status start(int level) {
        std::size_t size = level == 3   ? ISAL_DEF_LVL3_DEFAULT
                           : level == 2 ? ISAL_DEF_LVL2_DEFAULT
                                        : ISAL_DEF_LVL1_DEFAULT;
        levelBuffer_.reset(new std::uint8_t[size]);
        isal_deflate_init(&s_);
        s_.level = static_cast<std::uint32_t>(level);
        // The stream only borrows this buffer; levelBuffer_ keeps it alive between blocks.
        s_.level_buf = levelBuffer_.get();
        s_.level_buf_size = static_cast<std::uint32_t>(size);
        s_.gzip_flag = IGZIP_DEFLATE;
        return {};
    }

    Status deflate(std::span<const std::uint8_t> history, std::span<const std::uint8_t> input,
                   bool last, std::vector<std::uint8_t>& out) override {
        isal_deflate_reset(&s_);
        // The reset leaves end_of_stream and flush as the previous block set them, so both are set
        // for each block.
        s_.end_of_stream = last ? 1 : 0;
        s_.flush = last ? NO_FLUSH : SYNC_FLUSH;
        if (!history.empty()) {
            std::size_t keep = std::min<std::size_t>(history.size(), ISAL_DEF_HIST_SIZE);
            if (isal_deflate_set_dict(
                    &s_, const_cast<std::uint8_t*>(history.data()) + history.size() - keep,
                    static_cast<std::uint32_t>(keep)) != COMP_OK)
                return fail("the gzip compressor failed");
        }
        s_.next_in = const_cast<std::uint8_t*>(input.data());
        s_.avail_in = static_cast<std::uint32_t>(input.size());
        std::size_t length = out.size();
        for (;;) {
            if (out.size() - length < 64) out.resize(length + roomFor(s_.avail_in));
            s_.next_out = out.data() + length;
            s_.avail_out = static_cast<std::uint32_t>(out.size() - length);
            if (isal_deflate(&s_) != COMP_OK) return fail("the gzip compressor failed");
            length = out.size() - s_.avail_out;
            if (last ? s_.internal_state.state == ZSTATE_END
                     : (s_.avail_in == 0 && s_.avail_out != 0)) {
                break;
            }
        }
        out.resize(length);
        return {};
    }

    std::uint32_t crc(std::span<const std::uint8_t> data) const override {
        // The same CRC-32 as zlib's, so crcCombine can join checksums from either engine.
        return crc32_gzip_refl(0, data.data(), data.size());
    }

  private:
    isal_zstream s_{};
    std::unique_ptr<std::uint8_t[]> levelBuffer_;
};
#endif

}  // namespace

Result<std::unique_ptr<BlockDeflater>> BlockDeflater::make(DeflateEngine engine, int level) {
#if defined(VESK_HAVE_ISAL)
    // A build without ISA-L answers this choice with zlib at the same level number, not with an
    // error.
    if (engine == DeflateEngine::Isal) {
        auto isal = std::make_unique<IsalBlocks>();
        if (auto s = isal->start(level); !s) return fail(s.error());
        return isal;
    }
#endif
    (void)engine;
    auto zlib = std::make_unique<ZlibBlocks>();
    if (auto s = zlib->start(level); !s) return fail(s.error());
    return zlib;
}

// crcCombine(crc(A), crc(B), B.size()) is the checksum of A followed by B, found without reading
// either again; the length is that of the second part.
std::uint32_t crcCombine(std::uint32_t first, std::uint32_t second, std::size_t secondLength) {
    return static_cast<std::uint32_t>(
        ::crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace vesk::archive
