// Runs the scan alone on a folder, for timing against find: links nothing the scan does not use.
//   vesk-bench-scan DIR    prints the counts
#include <cstdio>

#include "scan/scan.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesk-bench-scan DIR\n");
        return 2;
    }
    auto scanned = vesk::scan::Scan(argv[1]);
    if (!scanned) {
        std::fprintf(stderr, "vesk-bench-scan: %s\n", scanned.error().text().c_str());
        return 1;
    }
    std::printf("%zu files, %zu names left out\n", scanned->Files.size(), scanned->Skipped.size());
    return 0;
}
