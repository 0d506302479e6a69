#include "commands/env_value.hpp"

#include <istream>
#include <ostream>

namespace vesk::commands {

namespace {

std::string withoutLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

Result<std::string> typedValue(Context& ctx, std::string_view key) {
    // Echo goes off before the prompt appears, so nothing typed after it can be shown.
    auto quiet = ctx.platform.echoOff();
    ctx.io.err << "Value for " << key << ": " << std::flush;
    std::string line;
    std::getline(ctx.io.in, line);
    // getline fails only when input ended (or broke) before a single character came.
    if (ctx.io.in.fail()) {
        ctx.io.in.clear();
        return fail("no value typed");
    }
    return withoutLineEnds(std::move(line));
}

Result<std::string> pipedValue(Context& ctx) {
    std::string value(kMaxPipedValue, '\0');
    ctx.io.in.read(value.data(), static_cast<std::streamsize>(value.size()));
    value.resize(static_cast<std::size_t>(ctx.io.in.gcount()));
    bool broken = ctx.io.in.bad();
    // Later reads (a second key without a value) find the input used up, not in error.
    ctx.io.in.clear();
    if (broken) return fail("could not read the value from standard input");
    return withoutLineEnds(std::move(value));
}

}  // namespace

Result<std::string> readValue(Context& ctx, std::string_view key) {
    if (ctx.platform.stdinIsConsole()) return typedValue(ctx, key);
    return pipedValue(ctx);
}

}  // namespace vesk::commands
