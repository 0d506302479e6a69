/*
 * Works on UTF-8 text one code point at a time, with utf8proc supplying the decoding, case
 * mappings and categories. The string functions walk the text with decodeRune and advance by the
 * width it returns, which is at least 1 even for malformed bytes, so the loops end. Case mappings
 * turn one code point into one code point, and text is compared without normalisation, so a
 * composed letter and its decomposed form differ.
 */
#include "base/unicode.hpp"

#include <utf8proc.h>

namespace vesk {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

// `at` must not lie beyond the text. At its very end the result is still a replacement of width 1,
// so callers check the bound first.
Rune decodeRune(std::string_view text, std::size_t at) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                              static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    // A malformed byte becomes one U+FFFD and only that byte is skipped: "a\xFFb" counts as three
    // code points.
    if (n <= 0 || cp < 0) return {kReplacement, 1};
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(n)};
}

void appendUtf8(std::string& out, char32_t rune) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(rune), buf);
    // Zero means the value cannot be encoded, such as one above 0x10FFFF.
    if (n == 0) n = utf8proc_encode_char(kReplacement, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += decodeRune(text, i).width) ++count;
    return count;
}

bool equalFold(char32_t a, char32_t b) {
    if (a == b) return true;
    auto x = static_cast<utf8proc_int32_t>(a), y = static_cast<utf8proc_int32_t>(b);
    // Both directions are tried because one may keep apart what the other joins: the two small
    // sigmas differ in lower case but share a capital.
    return utf8proc_tolower(x) == utf8proc_tolower(y) || utf8proc_toupper(x) == utf8proc_toupper(y);
}

char32_t toLower(char32_t rune) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(rune)));
}

char32_t toUpper(char32_t rune) {
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(rune)));
}

bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        Rune ra = decodeRune(a, i), rb = decodeRune(b, j);
        i += ra.width;
        j += rb.width;
        if (!equalFold(ra.value, rb.value)) return false;
    }
    // Both texts must be used up, otherwise "ab" would equal "abc".
    return i == a.size() && j == b.size();
}

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Rune r = decodeRune(text, i);
        i += r.width;
        // Upper case first, then lower, so that letters sharing a capital come out alike: both
        // small sigmas end as U+03C3.
        auto upper = utf8proc_toupper(static_cast<utf8proc_int32_t>(r.value));
        appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(upper)));
    }
    return out;
}

std::string toLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Rune r = decodeRune(text, i);
        i += r.width;
        appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r.value))));
    }
    return out;
}

// The plain space is the one separator that passes; others, such as the no-break space, fall to
// the default along with control and format characters.
bool isPrint(char32_t rune) {
    if (rune == U' ') return true;
    if (rune > 0x10FFFF) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(rune))) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO:
        case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
        case UTF8PROC_CATEGORY_SO:
            return true;
        default:
            return false;
    }
}

}  // namespace vesk

namespace vesk {

namespace {

bool isSpace(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000:
            return true;
        default:
            // The zero-width space, U+200B, lies just outside this range and is not trimmed.
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

// One forward pass: `start` keeps the first non-space and `end` the byte after the last one, so "
// a b " gives 1 and 4. The result is a view into the caller's text and must not outlive it.
std::string_view trimSpace(std::string_view text) {
    std::size_t start = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
        Rune r = decodeRune(text, i);
        if (!isSpace(r.value)) {
            if (start == text.size()) start = i;
            end = i + r.width;
        }
        i += r.width;
    }
    if (start == text.size()) return text.substr(0, 0);
    return text.substr(start, end - start);
}

}  // namespace vesk
