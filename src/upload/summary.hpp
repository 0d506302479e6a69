#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vesk::upload {

// What deploy shows before it asks: the "Ready to upload" line (after an empty line) and, when
// anything was left out, the "Left out" line. `project` is shown as given.
std::string readyLines(std::size_t files, std::int64_t total, std::string_view project,
                       const std::map<std::string, int>& leftOut);

}  // namespace vesk::upload
