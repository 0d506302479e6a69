/*
 * Copies the text from left to right, replacing named places, in a single pass that never returns
 * to what it has already written.
 */
#include "main/placeholders.hpp"

namespace vesk::entry {

std::string fillPlaces(std::string_view text, std::initializer_list<Place> places) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        out.append(text, at, open - at);
        const std::size_t close = text.find('}', open);
        const Place* place = nullptr;
        if (close != std::string_view::npos) {
            const std::string_view name = text.substr(open + 1, close - open - 1);
            for (const Place& p : places) {
                // There is no break, so the last of two places with the same name wins.
                if (p.first == name) place = &p;
            }
        }
        if (place) {
            out += place->second;
            at = close + 1;
        } else {
            // Only the brace is copied and the search resumes right behind it, so in "{ {name} }"
            // the inner place is still found.
            out += '{';
            at = open + 1;
        }
    }
    out.append(text, at);
    return out;
}

}  // namespace vesk::entry
