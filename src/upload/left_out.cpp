#include "upload/left_out.hpp"

#include "base/quote.hpp"

namespace vesk::upload {

std::string leftOutList(const std::map<std::string, int>& leftOut) {
    constexpr std::size_t kShown = 8;
    std::string out;
    std::size_t n = 0;
    // std::map keeps its keys in ascending byte order already.
    for (const auto& [name, count] : leftOut) {
        if (n == kShown) break;
        if (n > 0) out += ", ";
        // A name in the folder can hold escape sequences meant for the terminal, a line feed or
        // a bidirectional override.
        out += shownName(name);
        ++n;
    }
    if (leftOut.size() > kShown)
        out += ", and " + std::to_string(leftOut.size() - kShown) + " more";
    return out;
}

}  // namespace vesk::upload
