#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::testing {

// SHA-256 of `chunk` repeated `times` times, as lower-case hexadecimal: what a release record
// publishes for a file.
std::string sha256Hex(std::string_view chunk, std::size_t times = 1);

// The text with its ASCII letters in upper case (a digest as some publish it).
std::string upperCase(std::string text);

}  // namespace vesk::testing
