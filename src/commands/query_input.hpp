#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "base/error.hpp"

namespace vesk::commands {

// The most a query piped to db sql may hold: a query, not a database dump.
inline constexpr std::size_t kMaxPipedQuery = 1024 * 1024;

// The query text on `in` up to its end, without the line ends and blanks that close it; an error
// once it runs past kMaxPipedQuery bytes, before anything of it is used.
Result<std::string> readQuery(std::istream& in);

}  // namespace vesk::commands
