#include "main/nearest.hpp"

#include <algorithm>
#include <limits>

namespace vesk::entry {

namespace {

std::string_view withoutDashes(std::string_view word) {
    while (word.starts_with('-')) word.remove_prefix(1);
    return word;
}

// A mistake in one character of five is a typo; more is another word.
std::size_t allowedDistance(std::size_t length) {
    return length <= 2 ? 0 : length <= 4 ? 1 : 2;
}

// Typed words are short, but a pasted one need not be: beyond this nothing is compared.
constexpr std::size_t kLongestCompared = 64;

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the alignment table: two back for the swap of neighbours.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::optional<std::string_view> nearest(std::string_view word,
                                        const std::vector<std::string_view>& candidates) {
    const std::string_view typed = withoutDashes(word);
    if (typed.empty() || typed.size() > kLongestCompared) return std::nullopt;
    std::optional<std::string_view> best;
    std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
    bool tied = false;
    for (std::string_view candidate : candidates) {
        const std::string_view name = withoutDashes(candidate);
        const std::size_t distance = editDistance(typed, name);
        if (distance > allowedDistance(std::max(typed.size(), name.size()))) continue;
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            tied = false;
        } else if (distance == bestDistance && name != withoutDashes(*best)) {
            tied = true;
        }
    }
    if (best && !tied) return best;
    if (tied) return std::nullopt;

    // A beginning of one name only ("--det" for --detach); two letters say too little.
    std::optional<std::string_view> begun;
    if (typed.size() < 3) return std::nullopt;
    for (std::string_view candidate : candidates) {
        const std::string_view name = withoutDashes(candidate);
        if (!name.starts_with(typed)) continue;
        if (begun && withoutDashes(*begun) != name) return std::nullopt;
        if (!begun) begun = candidate;
    }
    return begun;
}

}  // namespace vesk::entry
