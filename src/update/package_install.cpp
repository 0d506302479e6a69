/*
 * Chooses the words that tell the user how to update, falling back to kSelfUpdate when the
 * program's path cannot be resolved or no package claims it.
 */
#include "update/package_install.hpp"

#include <system_error>

#include "base/platform.hpp"

namespace vesk::update {

std::string updateAdvice(Context& ctx) {
    auto reported = ctx.platform.executablePath();
    if (!reported) return std::string(kSelfUpdate);
    std::error_code ec;
    // Links are resolved first because packageUpdateCommand looks for the marker relative to the
    // program's real folder.
    const std::filesystem::path executable = std::filesystem::canonical(*reported, ec);
    if (ec) return std::string(kSelfUpdate);
    auto command = packageUpdateCommand(executable);
    if (!command) return std::string(kSelfUpdate);
    if (command->empty()) return "update it with your package manager";
    return "run " + *command;
}

}  // namespace vesk::update
