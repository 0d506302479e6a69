#pragma once

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

// The hidden word that shell completion calls vesk with.
inline constexpr std::string_view kCompleteWord = "__complete";

// For shell completion: prints the account's project names ("projects"), database names
// ("databases") or the variable names of the --project or linked project ("variables"), one a
// line as NAME, a tab and a few words about it. Within a second, with the access token as it
// is: never a renewal, a question or a message, and on any failure nothing at all.
Status accountNames(Context& ctx, const CommandLine& args);

}  // namespace vesk::commands
