#pragma once

#include <cstdint>
#include <string>

namespace vesk::upload {

// A byte count the way deploy messages show it: "1023 B", "2 KB", "5.2 MB" (units of 1,024 and
// 1,048,576 bytes; an exact half rounds to the even neighbour).
std::string human(std::int64_t n);

}  // namespace vesk::upload
