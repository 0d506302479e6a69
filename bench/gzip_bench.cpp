// The compressor's share of the pack, per gzip engine: the kept files of a folder are put in one
// plain tar first, then that same stream is compressed at level 1 by ISA-L's igzip and by zlib,
// timing only the compressor (the reads of the tar are left out). Built for Windows too
// (make bench-windows), where the file reads under wine would bury the difference.
//   vesk-bench-gzip DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/gzip_writer.hpp"
#include "archive/tar_writer.hpp"
#include "os/file_io.hpp"
#include "scan/scan.hpp"
#include "upload/human.hpp"

namespace {

using vesk::archive::GzipWriter;
namespace os = vesk::os;

// Hands back 1, so that main can report an error and leave in one expression; wrong usage leaves
// with 2 instead.
int failed(const vesk::Error& e) {
    std::fprintf(stderr, "vesk-bench-gzip: %s\n", e.text().c_str());
    return 1;
}

// Compresses the whole stream once; the seconds spent inside the compressor.
vesk::Result<double> compress(std::FILE* tar, GzipWriter::Engine engine, std::int64_t& out) {
    auto target = os::createTemp("vesk-bench-", ".gz");
    if (!target) return std::unexpected(target.error());
    os::unlinkOpen(*target);
    auto gzip = GzipWriter::open(target->fd, target->path, engine);
    if (!gzip) return std::unexpected(gzip.error());
    // The stream is shared by the runs and the one before leaves it at its end: without this the
    // second engine would be handed no input and finish at once.
    std::rewind(tar);
    std::vector<char> chunk(1 << 20);
    std::chrono::steady_clock::duration spent{};
    vesk::Status s;
    // The read sits in the loop's condition, outside both clock readings, so its time is not
    // counted. The status is tested first, so a failed write stops the loop before another chunk
    // is read.
    for (std::size_t n; s && (n = std::fread(chunk.data(), 1, chunk.size(), tar)) > 0;) {
        auto start = std::chrono::steady_clock::now();
        s = (*gzip)->write(chunk.data(), n);
        spent += std::chrono::steady_clock::now() - start;
    }
    // Finishing is timed as well, since a compressor may hold data back until then. The written
    // count is taken afterwards, so that it includes those last bytes.
    auto start = std::chrono::steady_clock::now();
    if (s) s = (*gzip)->finish();
    spent += std::chrono::steady_clock::now() - start;
    out = (*gzip)->written();
    os::discard(*target);
    if (!s) return std::unexpected(s.error());
    return std::chrono::duration<double>(spent).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesk-bench-gzip DIR\n");
        return 2;
    }
    auto scanned = vesk::scan::Scan(argv[1]);
    if (!scanned) return failed(scanned.error());

    auto temp = os::createTemp("vesk-bench-", ".tar");
    if (!temp) return failed(temp.error());
    os::unlinkOpen(*temp);
    std::int64_t tarBytes = 0;
    // Counts what the tar writer puts out, headers and padding included, so the rates below are
    // for the tar and not for the sum of the file sizes.
    vesk::archive::TarWriter tar([&](const char* data, std::size_t n) {
        tarBytes += static_cast<std::int64_t>(n);
        return os::writeAll(temp->fd, temp->path, data, n);
    });
    std::vector<char> buffer(1 << 20);
    std::string path;
    for (const vesk::scan::File f : scanned->Files) {
        scanned->Files.abs(f.Rel, path);
        auto in = os::openRead(path);
        if (!in) return failed(in.error());
        vesk::Status s = tar.begin(f.Rel, f.Size, f.Exec);
        // The header has already promised f.Size bytes, so exactly that many must follow. A file
        // that grew since the scan is cut there, and one that shrank ends in the EOF error. With
        // full reads, 2,621,440 bytes arrive as 1,048,576 twice and then 524,288.
        for (std::int64_t left = f.Size; s && left > 0;) {
            auto got =
                os::readSome(in->fd, path, buffer.data(),
                             static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 20)));
            if (!got || *got == 0) {
                s = got ? vesk::fail(vesk::Error("EOF")) : vesk::fail(got.error());
                break;
            }
            s = tar.write(buffer.data(), *got);
            left -= static_cast<std::int64_t>(*got);
        }
        if (s) s = tar.end();
        // Closed before the status is looked at, so a failed copy does not leave the descriptor
        // open.
        os::closeFd(in->fd);
        if (!s) return failed(s.error());
    }
    if (auto s = tar.close(); !s) return failed(s.error());
    auto stream = os::rewindAsStream(temp->fd, temp->path);
    if (!stream) return failed(stream.error());
    const double megabytes = static_cast<double>(tarBytes) / (1024 * 1024);
    std::printf("%zu files, tar of %.1f MB\n", scanned->Files.size(), megabytes);

    struct Engine {
        const char* name;
        GzipWriter::Engine engine;
    };
    const Engine engines[] = {{"isa-l", GzipWriter::Engine::Isal},
                              {"zlib ", GzipWriter::Engine::Zlib}};
    for (const Engine& e : engines) {
        // ISA-L counts as present only when it is the engine fastest() names; otherwise its row
        // says so and zlib still runs.
        if (e.engine == GzipWriter::Engine::Isal && GzipWriter::fastest() != e.engine) {
            std::printf("%s  not built in\n", e.name);
            continue;
        }
        std::int64_t out = 0;
        auto seconds = compress(*stream, e.engine, out);
        if (!seconds) return failed(seconds.error());
        // The rate is tar megabytes over compressor seconds: 300 MB in 1.5 s prints 200.0 MB/s.
        // The last column is the compressed size.
        std::printf("%s  %6.2f s  %7.1f MB/s  -> %s\n", e.name, *seconds, megabytes / *seconds,
                    vesk::upload::human(out).c_str());
    }
    std::fclose(*stream);
    if (temp->named) os::removeName(temp->path);
    return 0;
}
