/*
 * Tries any input as an address, reading the parts of one that parses and parsing its canonical
 * text again; those results are dropped, so only a crash shows. The same input, parsed or not,
 * then goes through both escapers, whose output is checked byte by byte.
 */
#include "base/escape.hpp"
#include "base/url.hpp"
#include "fuzz_input.hpp"

// Addresses of any shape, and the escaping of path segments and query values.
namespace {

// Plain range comparisons hold for negative chars and in every locale, so bytes outside ASCII are
// never taken for letters.
bool unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = vesk::fuzz::text(data, size);
    if (auto url = vesk::parseURL(input)) {
        std::string canonical = url->string();
        (void)url->hostname();
        (void)url->port();
        (void)url->escapedPath();
        (void)vesk::parseURL(canonical);
    }
    for (const std::string& escaped : {vesk::pathSegment(input), vesk::queryComponent(input)}) {
        for (char c : escaped) {
            vesk::fuzz::check(unreserved(c) || c == '%' || c == '+' || c == ':' || c == '@' ||
                                  c == '&' || c == '=' || c == '$' || c == ',' || c == ';' ||
                                  c == '!' || c == '\'' || c == '(' || c == ')' || c == '*',
                              "escaped text holds no raw separators or bytes");
            vesk::fuzz::check(c != '/' && c != '?' && c != '#' && c != ' ',
                              "no separator is left raw");
        }
    }
    return 0;
}
