#include "create/dotenv.hpp"
#include "fuzz_input.hpp"

// A .env of any content: every name kept is a valid one, in upper case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto path = vesk::fuzz::writeFile(".env", vesk::fuzz::text(data, size));
    auto vars = vesk::create::readDotenv(path);
    vesk::fuzz::check(vars.has_value(), "a readable file is read");
    for (const auto& [name, value] : *vars) {
        vesk::fuzz::check(vesk::create::variableName(name), "names are valid");
        for (char c : name) vesk::fuzz::check(!(c >= 'a' && c <= 'z'), "names are upper case");
        vesk::fuzz::check(value.find('\n') == std::string::npos, "values hold one line");
    }
    return 0;
}
