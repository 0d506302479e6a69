/*
 * Turns the typed words into one handler call. run finds the command by its first word, has
 * takeOptions split the rest, and calls the handler only once checkArguments accepts the result; a
 * request for help is answered without reaching a handler. skipsNotices takes the same steps
 * without running anything, so a change to the steps in run has to be made there too, or the two
 * disagree about which command lines run something.
 */
#include "main/dispatch.hpp"

#include <algorithm>
#include <ostream>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "main/command_help.hpp"
#include "main/command_table.hpp"
#include "main/help.hpp"
#include "main/nearest.hpp"
#include "main/option_check.hpp"
#include "main/option_taking.hpp"

namespace vesk::entry {

namespace {

// Looks at the command's first word, not at what was typed, so help reached through an alias
// counts too.
bool isHelpCommand(const Command& command) {
    return command.word() == "help";
}

// Every word that names a command, for suggesting one.
std::vector<std::string_view> commandWords() {
    std::vector<std::string_view> words;
    for (const Command& command : commandTable()) {
        if (command.hidden) continue;
        for (std::string_view word : command.words) {
            if (!word.starts_with('-')) words.push_back(word);
        }
    }
    return words;
}

// `vesk help [COMMAND]`: the list of commands, or the help of the one named.
Status printHelp(Context& ctx, const Command& help, std::string_view typed, const Taking& taking) {
    // Checked before anything is printed, so a refused line gives an error and no help text.
    if (auto checked = checkArguments(help, typed, taking); !checked) return checked;
    commands::Args topic;
    // A help word among the operands is not a topic: what is left of "deploy --help" is deploy.
    for (const std::string& word : commands::operands(taking.line.words())) {
        if (std::find(std::begin(kHelpWords), std::end(kHelpWords), word) == std::end(kHelpWords)) {
            topic.push_back(word);
        }
    }
    if (topic.empty()) {
        ctx.io.out << helpText();
        return {};
    }
    const Command* command = findCommand(topic.front());
    if (!command) {
        const std::string unknown = quote(topic.front());
        if (auto meant = nearest(topic.front(), commandWords())) {
            // The suggestion is a view, which need not end in a NUL, so it is printed by its
            // length.
            return fail(format("unknown command %s: did you mean vesk help %.*s?", unknown.c_str(),
                               static_cast<int>(meant->size()), meant->data()));
        }
        return fail(format("unknown command %s: run vesk help", unknown.c_str()));
    }
    ctx.io.out << (isHelpCommand(*command) ? std::string(helpText()) : commandHelp(*command));
    return {};
}

}  // namespace

Status run(Context& ctx, const commands::Args& args) {
    if (args.empty()) {
        ctx.io.out << helpText();
        return {};
    }
    // Set before the lookup, so the context holds the name even when the command turns out to be
    // unknown.
    ctx.run.command = commandName(args);
    const Command* command = findCommand(args[0]);
    if (!command) {
        return fail(format("unknown command %s: run vesk help", quote(args[0]).c_str()));
    }
    const commands::Args rest(args.begin() + 1, args.end());
    const Taking taking = takeOptions(*command, rest);
    // Has to come before asksForHelp, which would answer "help --help" with commandHelp instead of
    // the general text.
    if (isHelpCommand(*command)) return printHelp(ctx, *command, args[0], taking);
    // Asked before checkArguments, so --help prints the help even when another option on the line
    // would be refused.
    if (asksForHelp(rest)) {
        ctx.io.out << commandHelp(*command);
        return {};
    }
    if (auto checked = checkArguments(*command, args[0], taking); !checked) return checked;
    return command->handler(ctx, taking.line);
}

std::string commandName(const commands::Args& args) {
    if (args.empty()) return "";
    const std::string& first = args[0];
    if ((first == "db" || first == "env") && args.size() > 1) {
        const std::string& second = args[1];
        // Only these second words join the name: "env ls" gives env.list, while "env KEY=VALUE"
        // gives env, so the value typed there stays out of it.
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
    // run answers an empty command line with the help text, so it counts as help here.
    if (args.empty() || skipsNotices(args[0])) return true;
    // Help and a refused option or word run nothing, so they ask the service nothing either.
    const Command* command = findCommand(args[0]);
    if (!command) return false;
    if (command->hidden || command->sendsNothing) return true;
    const commands::Args rest(args.begin() + 1, args.end());
    if (asksForHelp(rest)) return true;
    const Taking taking = takeOptions(*command, rest);
    if (!checkArguments(*command, args[0], taking)) return true;
    // What sends nothing keeps to that after it too: a dry run that waited on the version check
    // would send something after all.
    return std::any_of(taking.found.begin(), taking.found.end(),
                       [](const Option* option) { return option->sendsNothing; });
}

}  // namespace vesk::entry
