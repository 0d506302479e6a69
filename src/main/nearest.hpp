#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk::entry {

// How many single-character insertions, deletions, substitutions and swaps of two neighbours
// turn `a` into `b` (the optimal string alignment distance), counted in bytes.
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate a mistyped `word` most likely meant: the closest one within a small distance,
// or else the only one that `word` begins. None when nothing is close or two are equally so.
// Leading dashes are not compared, so "-yes" finds "--yes".
std::optional<std::string_view> nearest(std::string_view word,
                                        const std::vector<std::string_view>& candidates);

}  // namespace vesk::entry
