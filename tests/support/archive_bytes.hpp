#pragma once

#include <cstdio>
#include <random>
#include <string>

#include "pack/archive.hpp"

namespace vesk::testing {

// `n` bytes that do not compress, the same for the same seed.
inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Reads the archive from the current position of its file, as the upload did.
inline std::string readAll(const pack::Archive& a) {
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, a.file())) > 0) out.append(buf, n);
    return out;
}

}  // namespace vesk::testing
