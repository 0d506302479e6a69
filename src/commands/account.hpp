#pragma once

#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

// Signs in through the browser with a device code; `--api ADDRESS` also switches the API.
Status login(Context& ctx, const CommandLine& args);
// Ends the session at the service as far as it can, and always removes the session file.
Status logout(Context& ctx);
// Shows the signed-in account; with --json, as {"email","username","plan","api"}.
Status whoami(Context& ctx, const CommandLine& args);

// The sign-in page the service named, in canonical form, when it is safe to open: https, or
// http on this computer.
Result<std::string> approvalPage(std::string_view address);

}  // namespace vesk::commands
