/*
 * Percent-encodes text byte by byte for two places in a URL that keep different characters. A
 * character outside ASCII becomes one escape for each of its bytes.
 */
#include "base/escape.hpp"

namespace vesk {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// The high four bits pick the first digit and the low four the second: '/' is 0x2F and becomes
// %2F.
void percent(std::string& out, unsigned char c) {
    constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

}  // namespace

std::string pathSegment(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        // A segment may keep the sub-delimiters that carry no meaning inside it.
        bool keep = unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            percent(out, c);
        }
    }
    return out;
}

std::string queryComponent(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            // A literal '+' is escaped to %2B below, so it stays distinct from a space.
            out += '+';
        } else {
            percent(out, c);
        }
    }
    return out;
}

}  // namespace vesk
