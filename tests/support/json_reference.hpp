#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/unicode.hpp"

// What json::parse must agree with: nlohmann's own parser, given the text with every byte that
// does not start a UTF-8 sequence replaced by U+FFFD. Shared by the unit tests and the fuzz target.
namespace vesk::testing {

inline std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        Rune r = decodeRune(text, i);
        if (r.value == 0xFFFD && r.width == 1) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(i, r.width));
        }
        i += r.width;
    }
    return out;
}

// The tree nlohmann builds, or nothing when it refuses the text.
inline std::optional<nlohmann::json> referenceTree(std::string_view text) {
    auto v = nlohmann::json::parse(replaceInvalidUtf8(text), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

// Equal trees, with the kind of each number and the sign of zero told apart (nlohmann's own ==
// finds 1, 1u and 1.0 equal). Walks with a list of its own: trees nest ten thousand deep.
inline bool sameTree(const nlohmann::json& a, const nlohmann::json& b) {
    std::vector<std::pair<const nlohmann::json*, const nlohmann::json*>> due{{&a, &b}};
    while (!due.empty()) {
        auto [x, y] = due.back();
        due.pop_back();
        if (x->type() != y->type()) return false;
        if (x->is_number_float()) {
            if (std::bit_cast<std::uint64_t>(x->get<double>()) !=
                std::bit_cast<std::uint64_t>(y->get<double>())) {
                return false;
            }
        } else if (x->is_object()) {
            if (x->size() != y->size()) return false;
            for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
                if (i.key() != j.key()) return false;
                due.emplace_back(&*i, &*j);
            }
        } else if (x->is_array()) {
            if (x->size() != y->size()) return false;
            for (std::size_t i = 0; i < x->size(); ++i) due.emplace_back(&(*x)[i], &(*y)[i]);
        } else if (*x != *y) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk::testing
