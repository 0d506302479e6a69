/*
 * Measures and cuts UTF-8 text by terminal columns instead of bytes. Both public functions take
 * the leading printable ASCII in one step, where a byte is a column, then decode the rest
 * character by character and ask utf8proc for each width.
 */
#include "upload/text_width.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "base/unicode.hpp"

namespace vesk::upload {
namespace {

std::size_t runeWidth(char32_t rune) {
    int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(rune));
    // Clamped before the cast, since a negative int would become a huge size_t.
    return width > 0 ? static_cast<std::size_t>(width) : 0;
}

// Where the leading run of printable ASCII ends: those bytes are one column each.
std::size_t asciiRun(std::string_view text) {
    auto plain = std::find_if(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte >= 0x7f;
    });
    return static_cast<std::size_t>(plain - text.begin());
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
    std::size_t at = asciiRun(text);
    std::size_t width = at;
    while (at < text.size()) {
        Rune r = decodeRune(text, at);
        at += r.width;
        width += runeWidth(r.value);
    }
    return width;
}

std::string_view cutToWidth(std::string_view text, std::size_t columns) {
    std::size_t at = std::min(asciiRun(text), columns);
    std::size_t used = at;
    while (at < text.size()) {
        Rune r = decodeRune(text, at);
        std::size_t width = runeWidth(r.value);
        // With 3 columns, "ab" and then a two-column character, 2 + 2 exceeds 3, so the cut stays
        // after "ab" and one column is left empty. A zero-width character still passes when `used`
        // equals `columns`, which keeps an accent with its letter.
        if (used + width > columns) break;
        used += width;
        at += r.width;
    }
    return text.substr(0, at);
}

}  // namespace vesk::upload
