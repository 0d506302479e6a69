#include "fuzz_input.hpp"
#include "scan/ignore.hpp"

// A .gitignore of any content, then paths taken from its own lines tried against it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = vesk::fuzz::text(data, size);
    vesk::fuzz::writeFile(".gitignore", input);
    vesk::scan::ignore rules = vesk::scan::readIgnore(vesk::fuzz::folder().string());
    // A line "**/" leaves an empty pattern, and "**/#x" one that begins with "#": both come from
    // the file and match nothing that a scan meets, so only the origin is checked.
    for (const auto& pattern : rules.patterns()) {
        vesk::fuzz::check(input.find(pattern) != std::string_view::npos,
                          "every pattern comes from the file");
    }
    std::size_t tried = 0;
    for (std::size_t at = 0; at <= input.size() && tried < 16; ++tried) {
        auto end = input.find('\n', at);
        auto line = input.substr(at, end == std::string_view::npos ? input.npos : end - at);
        for (bool dir : {false, true}) {
            vesk::fuzz::check(rules.match(line, dir) == rules.rule(line, dir).has_value(),
                              "a rule is told exactly for what is left out");
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    (void)rules.match("node_modules/a/b.js", false);
    (void)rules.match("src", true);
    return 0;
}
