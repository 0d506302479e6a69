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

#include "pack/archive.hpp"
#include "pack/human.hpp"
#include "pack/scan.hpp"
#include "upload/progress_line.hpp"

namespace {

int usage() {
    std::fprintf(stderr, "usage: vesk-bench-pack scan|pack|list DIR [OUT]\n");
    return 2;
}

int copyTo(std::FILE* in, const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    static char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string mode = argv[1];
    auto scanned = vesk::pack::Scan(argv[2]);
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
                vesk::pack::human(bytes).c_str(), scanned->Skipped.size());
    if (mode == "scan") return 0;
    if (mode != "pack" && mode != "pack-progress") return usage();

    vesk::SystemClock clock;
    vesk::upload::ProgressLine progress(std::cout, clock, mode == "pack-progress");
    progress.start();
    std::function<void(std::int64_t)> onPacked;
    if (mode == "pack-progress") {
        onPacked = [&](std::int64_t done) { progress.bytes("Packing", done, bytes); };
    }
    auto how = vesk::pack::GzipWriter::forThisMachine();
    if (const char* threads = std::getenv("VESK_BENCH_THREADS")) how.threads = std::atoi(threads);
    if (const char* level = std::getenv("VESK_BENCH_LEVEL")) how.level = std::atoi(level);
    auto archive = vesk::pack::Pack(scanned->Files, onPacked, how);
    progress.erase();
    if (!archive) {
        std::fprintf(stderr, "vesk-bench-pack: %s\n", archive.error().text().c_str());
        return 1;
    }
    std::printf("archive %s (%lld bytes)\n", vesk::pack::human(archive->size()).c_str(),
                static_cast<long long>(archive->size()));
    return argc > 3 ? copyTo(archive->file(), argv[3]) : 0;
}
