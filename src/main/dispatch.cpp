#include "main/dispatch.hpp"

#include <ostream>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "main/command_help.hpp"
#include "main/command_table.hpp"
#include "main/help.hpp"
#include "main/option_check.hpp"

namespace vesk::entry {

namespace {

bool isHelpCommand(const Command& command) {
    return command.word() == "help";
}

// The command whose help `vesk help WORD` prints, or nullptr for the list of commands.
const Command* helpTopic(const commands::Args& args) {
    if (args.size() < 2 || args[0] != "help") return nullptr;
    const Command* topic = findCommand(args[1]);
    return topic && !isHelpCommand(*topic) ? topic : nullptr;
}

}  // namespace

Status run(Context& ctx, const commands::Args& args) {
    if (args.empty()) {
        ctx.io.out << helpText();
        return {};
    }
    ctx.run.command = commandName(args);
    const Command* command = findCommand(args[0]);
    if (!command) {
        return fail(format("unknown command %s: run vesk help", quote(args[0]).c_str()));
    }
    if (isHelpCommand(*command)) {
        const Command* topic = helpTopic(args);
        ctx.io.out << (topic ? commandHelp(*topic) : std::string(helpText()));
        return {};
    }
    commands::Args rest(args.begin() + 1, args.end());
    if (asksForHelp(rest)) {
        ctx.io.out << commandHelp(*command);
        return {};
    }
    if (auto checked = checkOptions(*command, args[0], rest); !checked) return checked;
    if (!command->takesArgs) rest.clear();
    return command->handler(ctx, rest);
}

std::string commandName(const commands::Args& args) {
    if (args.empty()) return "";
    const std::string& first = args[0];
    if ((first == "db" || first == "env") && args.size() > 1) {
        const std::string& second = args[1];
        for (std::string_view sub : {"ls", "list", "set", "unset", "sql", "shell"}) {
            if (second == sub) return first + "." + (second == "ls" ? "list" : second);
        }
    }
    if (first == "ls") return "projects";
    if (first == "create") return "init";
    return first;
}

bool skipsNotices(std::string_view first) {
    for (std::string_view word : {"-h", "-v", "help", "--help", "update", "version", "--version"}) {
        if (first == word) return true;
    }
    return false;
}

bool skipsNotices(const commands::Args& args) {
    if (args.empty() || skipsNotices(args[0])) return true;
    // Help and a refused option run nothing, so they ask the service nothing either.
    const Command* command = findCommand(args[0]);
    if (!command) return false;
    if (command->hidden) return true;
    const commands::Args rest(args.begin() + 1, args.end());
    return asksForHelp(rest) || !checkOptions(*command, args[0], rest);
}

}  // namespace vesk::entry
