/*
 * Asks the user questions on the context's streams and checks the answers. `yes` and `choose` both
 * go through `ask`, which shows the prompt, reads a line with `readLine` and falls back to the
 * default. Ended input at a terminal comes back as an error, which callers must pass on rather
 * than take for an answer.
 */
#include "create/prompts.hpp"

#include <charconv>
#include <optional>
#include <ostream>

#include "base/unicode.hpp"

namespace vesk::create {

bool interactive(Context& ctx) {
    return ctx.platform.stdinIsConsole();
}

std::optional<std::string> readLine(Context& ctx) {
    std::string line;
    // A last line without a line end is still returned; the call after it gives none.
    if (!std::getline(ctx.io.in, line)) {
        if (line.empty()) return std::nullopt;
    }
    return line;
}

Error noAnswer() {
    return Error("cancelled: no answer was given");
}

Result<std::string> ask(Context& ctx, std::string_view prompt, std::string_view fallback) {
    if (!interactive(ctx)) return std::string(fallback);
    ctx.io.out << prompt;
    if (!fallback.empty()) ctx.io.out << " [" << fallback << "]";
    // Flushed so that the prompt is visible before the read blocks.
    ctx.io.out << ": " << std::flush;
    auto line = readLine(ctx);
    // The end of /dev/null is nobody's Ctrl-D: a script that gives it takes the defaults.
    if (!line && !ctx.platform.stdinIsTerminal()) return std::string(fallback);
    if (!line) {
        // The prompt's line is ended, so that the error line stands on its own.
        ctx.io.out << '\n' << std::flush;
        return std::unexpected(noAnswer());
    }
    std::string answer(trimSpace(*line));
    return answer.empty() ? std::string(fallback) : answer;
}

Result<bool> yes(Context& ctx, std::string_view question, bool fallback) {
    std::string prompt(question);
    prompt += fallback ? " (Y/n)" : " (y/N)";
    // The empty fallback keeps `ask` from showing a second default in brackets, and lets an empty
    // result stand for "use `fallback`".
    auto typed = ask(ctx, prompt, "");
    if (!typed) return std::unexpected(typed.error());
    std::string answer = toLower(*typed);
    if (answer.empty()) return fallback;
    // Anything else is no, even when the default is yes.
    return answer == "y" || answer == "yes" || answer == "o" || answer == "oui";
}

namespace {

// A decimal integer with an optional sign and nothing around it (as Go's strconv.Atoi).
std::optional<long long> parseInteger(std::string_view text) {
    // `from_chars` accepts "-" but not "+", so the plus is removed here, and "+-5" has to be
    // refused by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "2x"; a number too large for the type sets `ec`.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

Result<std::size_t> choose(Context& ctx, std::string_view question,
                           const std::vector<std::string>& options, std::size_t fallback) {
    if (!interactive(ctx)) {
        // `fallback` must be a valid position in `options`, as it is used unchecked.
        ctx.io.out << question << ' ' << options[fallback] << '\n';
        return fallback;
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        ctx.io.out << "  " << i + 1 << ". " << options[i] << '\n';
    }
    // Positions are 0-based and the list is 1-based: a fallback of 1 shows as [2], and Enter
    // returns "2", which becomes 1 again below.
    std::string def = std::to_string(fallback + 1);
    for (;;) {
        auto typed = ask(ctx, question, def);
        if (!typed) return std::unexpected(typed.error());
        auto n = parseInteger(*typed);
        // Testing for at least 1 first keeps a negative number from turning into a huge `size_t`.
        if (n && *n >= 1 && static_cast<std::size_t>(*n) <= options.size()) {
            return static_cast<std::size_t>(*n - 1);
        }
        ctx.io.out << "  Type one of the numbers above.\n";
    }
}

}  // namespace vesk::create
