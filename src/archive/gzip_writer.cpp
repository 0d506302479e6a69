/*
 * Turns a stream of input bytes into one gzip member on an open descriptor, along one of two paths
 * fixed when the writer is opened. With one thread, input gathers in `in_`, passes through zlib or
 * ISA-L into `out_`, and `drain` hands that to `put`. With more, ParallelDeflate takes the input
 * and calls `put` from its workers, while the gzip header and trailer are written here. The first
 * error is kept in `failure_` and refuses later writes, and `finish` must come last, since it ends
 * the stream.
 */
#include "archive/gzip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/parallel_deflate.hpp"
#include "os/cores.hpp"
#include "os/file_io.hpp"

#if defined(VESK_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

namespace vesk::archive {
namespace {

// Small writes (tar headers, short files) are gathered before they reach the compressor;
// larger ones go straight through.
constexpr std::size_t kInput = 256 * 1024;
constexpr std::size_t kOutput = 512 * 1024;
// The compressors count in 32 bits.
constexpr std::size_t kMaxStep = 1u << 30;
// More threads than this find little left to do: reading the files is then the bound.
constexpr unsigned kMostThreads = 4;
// With a second core, ISA-L's level 2 costs no more time than level 1 on one, and sends fewer
// bytes.
constexpr int kSharedIsalLevel = 2;

// Magic, deflate, no flags, time 0, "fastest" extra flag, unknown system: the header Go writes
// at level 1, and the one zlib writes when told the same.
constexpr std::uint8_t kHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 0xff};

}  // namespace

// The state of the single-threaded engines. It lives on the heap at a fixed address because the
// libraries keep pointers into it: zlib to `header`, ISA-L to `levelBuffer`. Both must last as
// long as the stream does.
struct GzipWriter::Engines {
    Engine engine = Engine::Zlib;
    z_stream zlib{};
    bool zlibOpen = false;
    gz_header header{};
#if defined(VESK_HAVE_ISAL)
    isal_zstream isal{};
    std::unique_ptr<std::uint8_t[]> levelBuffer;
#endif

    ~Engines() {
        if (zlibOpen) deflateEnd(&zlib);
    }
};

GzipWriter::Engine GzipWriter::fastest() {
#if defined(VESK_HAVE_ISAL)
    return Engine::Isal;
#else
    return Engine::Zlib;
#endif
}

GzipWriter::Options GzipWriter::forThisMachine() {
    Options o;
    // Clamped at both ends: 16 usable cores give 4 threads, and a count of 0 still gives 1. The
    // level below depends on this result, so it is set second.
    o.threads = std::clamp(os::usableCores(), 1u, kMostThreads);
    o.level = o.engine == Engine::Isal && o.threads > 1 ? kSharedIsalLevel : 1;
    return o;
}

GzipWriter::GzipWriter(int fd, std::string path)
    : fd_(fd),
      path_(std::move(path)),
      in_(kInput),
      out_(kOutput),
      engines_(std::make_unique<Engines>()) {}

GzipWriter::~GzipWriter() = default;

Result<std::unique_ptr<GzipWriter>> GzipWriter::open(int fd, std::string path, Engine engine) {
    return open(fd, std::move(path), Options{engine, 1, 1, nullptr, {}});
}

Result<std::unique_ptr<GzipWriter>> GzipWriter::open(int fd, std::string path, Options options) {
    std::unique_ptr<GzipWriter> w(new GzipWriter(fd, std::move(path)));
    Engines& e = *w->engines_;
    w->onWritten_ = std::move(options.onWritten);
    Engine engine = options.engine;
#if !defined(VESK_HAVE_ISAL)
    engine = Engine::Zlib;
#endif
    if (options.threads > 1) {
        // The blocks are raw deflate: the gzip header and trailer are ours.
        w->in_ = {};
        w->out_ = {};
        if (auto s = w->put(kHeader, sizeof kHeader); !s) return fail(s.error());
        // The sink keeps a bare pointer, which stays good because the writer is on the heap,
        // cannot be copied, and owns the ParallelDeflate that calls it. The header went out above,
        // before any worker could write.
        GzipWriter* self = w.get();
        w->parallel_ = std::make_unique<ParallelDeflate>(
            engine, options.level, options.threads,
            [self](const std::uint8_t* data, std::size_t n) { return self->put(data, n); },
            options.levels);
        return w;
    }
    e.engine = engine;
    if (engine == Engine::Zlib) {
        // windowBits 16 + 15: a gzip wrapper around the deflate stream.
        if (deflateInit2(&e.zlib, options.level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            return fail("could not start the gzip compressor");
        }
        e.zlibOpen = true;
        // Gives zlib's header the same last byte as `kHeader`, so both engines begin the file
        // alike.
        e.header.os = 0xff;
        if (deflateSetHeader(&e.zlib, &e.header) != Z_OK)
            return fail("could not start the gzip compressor");
        return w;
    }
#if defined(VESK_HAVE_ISAL)
    isal_deflate_init(&e.isal);
    const std::size_t levelSize = options.level == 3   ? ISAL_DEF_LVL3_DEFAULT
                                  : options.level == 2 ? ISAL_DEF_LVL2_DEFAULT
                                                       : ISAL_DEF_LVL1_DEFAULT;
    e.levelBuffer = std::make_unique<std::uint8_t[]>(levelSize);
    e.isal.level = static_cast<std::uint32_t>(options.level);
    e.isal.level_buf = e.levelBuffer.get();
    e.isal.level_buf_size = static_cast<std::uint32_t>(levelSize);
    e.isal.gzip_flag = IGZIP_GZIP_NO_HDR;  // the trailer only; the header is ours
    // The header waits in `out_` like compressed output, so it reaches the file with the first
    // drain.
    std::memcpy(w->out_.data(), kHeader, sizeof kHeader);
    w->outLength_ = sizeof kHeader;
#endif
    return w;
}

// Keeps the first error for `failure` but returns the one at hand.
Status GzipWriter::failed(Error e) {
    if (!failure_) failure_ = e;
    return fail(std::move(e));
}

void GzipWriter::abandon() {
    if (!failure_) failure_ = Error("the archive was abandoned");
    // Passes on the kept reason, which may be an earlier failure and not the abandonment.
    if (parallel_) parallel_->abandon(*failure_);
}

// Returns errors without recording them in `failure_`: on the parallel path this runs on a worker,
// and that field belongs to the caller's thread. Callers there record what comes back.
Status GzipWriter::put(const std::uint8_t* data, std::size_t n) {
    // At its offset: the upload may be reading the file back meanwhile (see ArchiveFeed).
    if (auto s = os::writeAllAt(fd_, path_, written_, data, n); !s) return s;
    written_ += static_cast<std::int64_t>(n);
    if (onWritten_) return onWritten_(written_);
    return {};
}

std::span<std::uint8_t> GzipWriter::room() {
    if (parallel_) return parallel_->room();
    return {in_.data() + inLength_, in_.size() - inLength_};
}

Status GzipWriter::commit(std::size_t n) {
    if (failure_) return fail(*failure_);
    if (parallel_) {
        auto s = parallel_->commit(n);
        return s ? s : failed(s.error());
    }
    inLength_ += n;
    if (inLength_ < in_.size()) return {};
    // `deflate` takes in all its input before it returns, so the buffer can be refilled from the
    // start. This also keeps `room` from being empty.
    inLength_ = 0;
    return deflate(in_.data(), in_.size(), false);
}

Status GzipWriter::write(const void* data, std::size_t n) {
    if (failure_) return fail(*failure_);
    if (parallel_) {
        auto s = parallel_->write(static_cast<const std::uint8_t*>(data), n);
        return s ? s : failed(s.error());
    }
    auto p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        // Going straight through is allowed only with nothing gathered, or bytes would overtake
        // earlier ones. With 100 KiB held, a 600 KiB write first tops up the buffer with 156 KiB,
        // which is deflated, then sends the other 444 KiB directly in one step.
        if (inLength_ == 0 && n >= in_.size()) {
            std::size_t step = std::min(n, kMaxStep);
            if (auto s = deflate(p, step, false); !s) return s;
            p += step;
            n -= step;
            continue;
        }
        std::size_t take = std::min(n, in_.size() - inLength_);
        std::memcpy(in_.data() + inLength_, p, take);
        inLength_ += take;
        p += take;
        n -= take;
        if (inLength_ == in_.size()) {
            inLength_ = 0;
            if (auto s = deflate(in_.data(), in_.size(), false); !s) return s;
        }
    }
    return {};
}

Status GzipWriter::finish() {
    if (failure_) return fail(*failure_);
    if (parallel_) {
        if (auto s = parallel_->finish(); !s) return failed(s.error());
        // The trailer: the CRC-32 and the length modulo 2^32 of the input, little-endian.
        std::uint8_t trailer[8];
        std::uint32_t crc = parallel_->crc();
        // The cast does the modulo: 5 GiB of input is stored as 1 GiB, the bytes 00 00 00 40.
        auto size = static_cast<std::uint32_t>(parallel_->inputSize());
        for (int i = 0; i < 4; ++i) {
            trailer[i] = static_cast<std::uint8_t>(crc >> (8 * i));
            trailer[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
        if (auto s = put(trailer, sizeof trailer); !s) return failed(s.error());
        return {};
    }
    // May be zero, yet the call is still needed, as it makes the engine write the final block and
    // the trailer.
    std::size_t pending = inLength_;
    inLength_ = 0;
    if (auto s = deflate(in_.data(), pending, true); !s) return s;
    return drain();
}

Status GzipWriter::drain() {
    // With nothing held, `onWritten` is not called for zero bytes.
    if (outLength_ == 0) return {};
    if (auto s = put(out_.data(), outLength_); !s) return failed(s.error());
    outLength_ = 0;
    return {};
}

Status GzipWriter::deflate(const std::uint8_t* data, std::size_t n, bool last) {
    Engines& e = *engines_;
    if (e.engine == Engine::Zlib) {
        e.zlib.next_in = const_cast<Bytef*>(data);
        e.zlib.avail_in = static_cast<uInt>(n);
        for (;;) {
            if (outLength_ == out_.size()) {
                if (auto s = drain(); !s) return s;
            }
            e.zlib.next_out = out_.data() + outLength_;
            e.zlib.avail_out = static_cast<uInt>(out_.size() - outLength_);
            int rc = ::deflate(&e.zlib, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) return failed(Error("the gzip compressor failed"));
            outLength_ = out_.size() - e.zlib.avail_out;
            // A full output buffer may mean more is waiting inside zlib, so the loop goes on until
            // there is room to spare, or until the stream ends on the last call. If that extra
            // round finds nothing to do, zlib returns Z_BUF_ERROR, which is harmless here and so
            // is not treated as a failure.
            if (last ? rc == Z_STREAM_END : (e.zlib.avail_in == 0 && e.zlib.avail_out != 0)) break;
        }
        return {};
    }
#if defined(VESK_HAVE_ISAL)
    e.isal.next_in = const_cast<std::uint8_t*>(data);
    e.isal.avail_in = static_cast<std::uint32_t>(n);
    e.isal.end_of_stream = last ? 1 : 0;
    e.isal.flush = NO_FLUSH;
    for (;;) {
        if (outLength_ == out_.size()) {
            if (auto s = drain(); !s) return s;
        }
        e.isal.next_out = out_.data() + outLength_;
        e.isal.avail_out = static_cast<std::uint32_t>(out_.size() - outLength_);
        if (isal_deflate(&e.isal) != COMP_OK) return failed(Error("the gzip compressor failed"));
        outLength_ = out_.size() - e.isal.avail_out;
        // The end state is reached once the trailer is out too, so used-up input alone does not
        // end the last call.
        if (last ? e.isal.internal_state.state == ZSTATE_END
                 : (e.isal.avail_in == 0 && e.isal.avail_out != 0)) {
            break;
        }
    }
#endif
    return {};
}

}  // namespace vesk::archive
