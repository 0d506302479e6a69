#pragma once

#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::entry {

// The hidden word that prints the manual page; the Debian package is made with it.
inline constexpr std::string_view kManualWord = "__manual";

// vesk(1) in the man macros, written from the command table and the help text so that it says
// what `vesk help` says. `date` (YYYY-MM-DD, or empty) goes in the page's footer; nothing else in
// it changes from run to run.
std::string manualPage(std::string_view version, std::string_view date);

// The hidden command: prints the page, its one word the date.
Status printManualPage(Context& ctx, const commands::CommandLine& args);

}  // namespace vesk::entry
