#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"

// The only way anything is asked of the user. Without a console nothing is asked and every
// question takes its default.
namespace vesk::create {

// Whether standard input is a console; asked afresh each time.
bool interactive(Context& ctx);

// A free-text question; the trimmed answer, or `fallback` when it is empty.
std::string ask(Context& ctx, std::string_view prompt, std::string_view fallback);

// `ask` for a question put again after its answer was refused: none when a console's input has
// ended, so that the caller stops instead of asking nobody again and again.
std::optional<std::string> askAgain(Context& ctx, std::string_view prompt,
                                    std::string_view fallback);

// A yes/no question: "y", "yes", "o" and "oui" in any letter case are yes.
bool yes(Context& ctx, std::string_view question, bool fallback);

// A choice from a numbered list; the chosen 0-based position.
std::size_t choose(Context& ctx, std::string_view question, const std::vector<std::string>& options,
                   std::size_t fallback);

// One line of standard input without its line end; none when input has ended before any byte.
std::optional<std::string> readLine(Context& ctx);

}  // namespace vesk::create
