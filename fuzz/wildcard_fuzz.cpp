#include "fuzz_input.hpp"
#include "scan/wildcard.hpp"

// Go's path.Match rules on any pattern and name: no crash, and a pattern without special
// characters matches exactly itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [pattern, name] = vesk::fuzz::split(vesk::fuzz::text(data, size));
    auto matched = vesk::scan::wildcardMatch(pattern, name);
    if (pattern.find_first_of("*?[\\") == std::string_view::npos) {
        vesk::fuzz::check(matched.has_value() && *matched == (pattern == name),
                          "a plain pattern matches itself only");
    }
    (void)vesk::scan::wildcardMatch(name, pattern);
    return 0;
}
