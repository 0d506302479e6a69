#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

// The only way anything is asked of the user. Without a console nothing is asked and every
// question takes its default. At a console, the end of the input (Ctrl-D) answers nothing: the
// question fails with `noAnswer`, and the command stops there.
namespace vesk::create {

// Whether standard input is a console; asked afresh each time.
bool interactive(Context& ctx);

// What a question at a console gives when its input ends before an answer.
Error noAnswer();

// A free-text question; the trimmed answer, or `fallback` when it is empty.
Result<std::string> ask(Context& ctx, std::string_view prompt, std::string_view fallback);

// A yes/no question: "y", "yes", "o" and "oui" in any letter case are yes.
Result<bool> yes(Context& ctx, std::string_view question, bool fallback);

// A choice from a numbered list; the chosen 0-based position.
Result<std::size_t> choose(Context& ctx, std::string_view question,
                           const std::vector<std::string>& options, std::size_t fallback);

// One line of standard input without its line end; none when input has ended before any byte.
std::optional<std::string> readLine(Context& ctx);

}  // namespace vesk::create
