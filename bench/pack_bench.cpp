// Runs the scan, or the scan and the pack, on a folder, for timing against standard tools.
//   vesk-bench-pack scan DIR          scan only; prints the counts
//   vesk-bench-pack pack DIR [OUT]    scan and pack; prints the counts and the archive size,
//                                     and copies the archive to OUT when given
//   vesk-bench-pack list DIR          the kept files' relative paths, NUL-terminated (tar --null
//   -T)
//   vesk-bench-pack pack-progress DIR the pack with the terminal progress line drawn on
//                                     standard output (redirect it), for its cost
// VESK_BENCH_THREADS and VESK_BENCH_LEVEL, when set, replace the deflating threads and the level
// the machine would get, to compare them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "archive/archive.hpp"
#include "archive_reader.hpp"
#include "scan/scan.hpp"
#include "upload/human.hpp"
#include "upload/progress_line.hpp"

namespace {

int usage() {
    std::fprintf(stderr, "usage: vesk-bench-pack scan|pack|list DIR [OUT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string mode = argv[1];
    auto scanned = vesk::scan::Scan(argv[2]);
    if (!scanned) {
        std::fprintf(stderr, "vesk-bench-pack: %s\n", scanned.error().text().c_str());
        return 1;
    }
    const std::int64_t bytes = scanned->Files.totalSize();

    if (mode == "list") {
        for (const auto f : scanned->Files) {
            std::fwrite(f.Rel.data(), 1, f.Rel.size(), stdout);
            std::fputc('\0', stdout);
        }
        return 0;
    }
    std::printf("%zu files, %s, %zu names left out\n", scanned->Files.size(),
                vesk::upload::human(bytes).c_str(), scanned->Skipped.size());
    if (mode == "scan") return 0;
    if (mode != "pack" && mode != "pack-progress") return usage();

    vesk::SystemClock clock;
    vesk::upload::ProgressLine progress(std::cout, clock, mode == "pack-progress");
    progress.start();
    std::function<void(std::int64_t)> onPacked;
    if (mode == "pack-progress") {
        onPacked = [&](std::int64_t done) { progress.bytes("Packing", done, bytes); };
    }
    auto how = vesk::archive::GzipWriter::forThisMachine();
    if (const char* threads = std::getenv("VESK_BENCH_THREADS")) how.threads = std::atoi(threads);
    if (const char* level = std::getenv("VESK_BENCH_LEVEL")) how.level = std::atoi(level);
    // Read back as it is written, as the upload does; copied to OUT when given.
    std::FILE* out = nullptr;
    if (argc > 3 && (out = std::fopen(argv[3], "wb")) == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    vesk::pace::ArchiveFeed feed({how.engine, how.level}, how.threads);
    vesk::testing::FeedReader reader(feed, [out](std::string_view piece) {
        if (out != nullptr) std::fwrite(piece.data(), 1, piece.size(), out);
    });
    auto archive = vesk::archive::Pack(scanned->Files, feed, how, onPacked);
    reader.join();
    progress.erase();
    if (!archive) {
        std::fprintf(stderr, "vesk-bench-pack: %s\n", archive.error().text().c_str());
        return 1;
    }
    std::printf("archive %s (%lld bytes)\n", vesk::upload::human(*archive).c_str(),
                static_cast<long long>(*archive));
    return out == nullptr || std::fclose(out) == 0 ? 0 : 1;
}
