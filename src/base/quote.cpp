/*
 * Makes text fit to show, by escaping it or by leaving characters out. The functions walk the text
 * one decoded character at a time, step on by its width, and copy the original bytes of what they
 * keep. The check for plain names only decides, and leaves the escaping to `quote`. The walks rely
 * on `decodeRune` giving a width of at least 1.
 */
#include "base/quote.hpp"

#include "base/unicode.hpp"

namespace vesk {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Highest digit first: 0x1B in 2 digits takes shift 4 for "1", then shift 0 for "b".
void appendHex(std::string& out, char32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        Rune r = decodeRune(text, i);
        std::string_view raw = text.substr(i, r.width);
        i += r.width;
        if (r.value == 0xFFFD && r.width == 1 && raw != "\xEF\xBF\xBD") {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(raw[0]), 2);
            continue;
        }
        switch (r.value) {
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\a': out += "\\a"; continue;
            case U'\b': out += "\\b"; continue;
            case U'\f': out += "\\f"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\v': out += "\\v"; continue;
            default: break;
        }
        // Quotes and backslashes were escaped in the switch and never get here.
        if (isPrint(r.value)) {
            out += raw;
        } else if (r.value < U' ' || r.value == 0x7F) {
            out += "\\x";
            appendHex(out, r.value, 2);
        } else if (r.value < 0x10000) {
            out += "\\u";
            appendHex(out, r.value, 4);
        } else {
            // Eight digits, for what four cannot hold: U+E0001 becomes \U000e0001.
            out += "\\U";
            appendHex(out, r.value, 8);
        }
    }
    out += '"';
    return out;
}

std::string shownName(std::string_view name) {
    bool plain = !name.starts_with('"');
    for (std::size_t i = 0; plain && i < name.size();) {
        Rune r = decodeRune(name, i);
        i += r.width;
        // A byte that is not UTF-8 decodes as U+FFFD one byte wide; the real one is three.
        bool invalid = r.value == 0xFFFD && r.width == 1;
        // A quote or backslash further in does not force quoting: a"b is shown as it is.
        plain = !invalid && (isPrint(r.value) || r.value == U'"' || r.value == U'\\');
    }
    return plain ? std::string(name) : quote(name);
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Rune r = decodeRune(text, i);
        std::string_view raw = text.substr(i, r.width);
        i += r.width;
        char32_t c = r.value;
        if (r.width == 1 && c == 0xFFFD) {
            // A stray byte such as 0x9b could act as a terminal control; show the replacement.
            appendUtf8(out, c);
            continue;
        }
        // Tests the code point, not its bytes: "À" is stored as C3 80, yet its value is 0xC0 and
        // it stays.
        if ((c < 32 && c != U'\t' && c != U'\n') || c == 127 || (c >= 128 && c <= 159)) continue;
        out += raw;
    }
    return out;
}

}  // namespace vesk
