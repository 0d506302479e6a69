#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// One decoded code point and the number of bytes it took; invalid UTF-8 gives U+FFFD of width 1.
struct Rune {
    char32_t value;
    std::size_t width;
};

Rune decodeRune(std::string_view text, std::size_t at);
void appendUtf8(std::string& out, char32_t rune);
std::size_t codePointCount(std::string_view text);

// Whether two texts are equal under simple Unicode case folding (as Go's strings.EqualFold).
bool equalFold(std::string_view a, std::string_view b);
// The same for two code points.
bool equalFold(char32_t a, char32_t b);
// A code point's lower-case and upper-case forms (itself when it has none).
char32_t toLower(char32_t rune);
char32_t toUpper(char32_t rune);

// One spelling for each family of texts that equalFold finds equal: every code point upper-cased,
// then lower-cased, so that "K", "k" and the Kelvin sign all become "k". ASCII text without
// capitals is its own.
std::string foldCase(std::string_view text);

// Full Unicode lower-casing, per code point (as Go's strings.ToLower).
std::string toLower(std::string_view text);

// Whether a code point is printable: letters, marks, numbers, punctuation, symbols, ASCII space.
bool isPrint(char32_t rune);

}  // namespace vesk

namespace vesk {

// `text` without white space at either end (Unicode white space, as Go's strings.TrimSpace).
std::string_view trimSpace(std::string_view text);

}  // namespace vesk
