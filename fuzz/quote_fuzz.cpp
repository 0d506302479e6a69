#include "base/quote.hpp"
#include "fuzz_input.hpp"

// Texts from the service shown to the user: never a byte that could steer the terminal.
namespace {

bool steers(std::string_view text, bool allowLines) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 127 || (c < 32 && !(allowLines && (c == '\t' || c == '\n')))) return true;
        // U+0080..U+009F, the C1 controls, in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = vesk::fuzz::text(data, size);
    std::string quoted = vesk::quote(input);
    vesk::fuzz::check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"',
                      "quoted text stands in double quotes");
    vesk::fuzz::check(!steers(quoted, false), "quoted text holds no control characters");
    vesk::fuzz::check(!steers(vesk::printable(input), true), "printable text holds no controls");
    return 0;
}
