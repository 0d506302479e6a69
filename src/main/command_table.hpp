#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "commands/flags.hpp"

namespace vesk::entry {

// A command's handler, given the options dispatch took for it and the words they left.
using Handler = Status (*)(Context&, const commands::CommandLine&);

// One option of a command. A value option has a `value` placeholder; a switch has none.
struct Option {
    std::string_view name;        // "--project"
    std::string_view alias = {};  // "-f", or empty
    std::string_view value = {};  // "<name or id>" for a value option, empty for a switch
    std::string_view help;        // one line
    // Whether a stray word looks like this option's value, so that refusing it can suggest the
    // option; none for a switch.
    bool (*fits)(std::string_view word) = nullptr;
    // Whether the words after its value are more of its values (--why a.css b.css), not the
    // command's own; such an option is taken standing alone too, its values then being those
    // words.
    bool moreWords = false;
    // Whether the command, given this option, sends nothing to the service (deploy --dry-run),
    // so that no version check follows it either.
    bool sendsNothing = false;
};

// Any number of words.
inline constexpr std::size_t kAnyWords = std::numeric_limits<std::size_t>::max();

// A word that picks what a command does (env set, db sql) or what it is given (completion bash).
struct Subcommand {
    std::string_view word;
    std::string_view alias;  // empty when there is none
    std::string_view help;
    // How many words may follow it (env set KEY..., completion bash none).
    std::size_t maxWords = 0;
};

// Everything the program knows about one command: dispatch, its help, the option check and
// shell completion all read it.
struct Command {
    std::vector<std::string_view> words;  // the command word first, then its aliases
    Handler handler;
    // In the order dispatch takes them: that order decides what an option's value is when it
    // looks like another option, and which of two wrong options is refused.
    std::vector<Option> options = {};
    std::vector<Subcommand> subcommands = {};
    std::string_view operands = {};  // what follows the command word in the usage line
    // How many words other than options may follow the command word; a command with
    // subcommands counts its words after the subcommand (Subcommand::maxWords), and leaves a
    // word that is none of them to its handler.
    std::size_t maxWords = 0;
    std::string_view summary;  // one line
    std::string_view about;    // the help's paragraph, lines ended by "\n"
    std::vector<std::string_view> examples = {};
    // Internal words that shell completion calls: out of the help and the completion lists,
    // and never followed by notices.
    bool hidden = false;
    // Whether it never talks to the service, so that no version check follows it: what a shell
    // runs at every start must not wait on the network.
    bool sendsNothing = false;

    std::string_view word() const { return words.front(); }
};

// Every command, in the order the help and completion list them.
const std::vector<Command>& commandTable();

// The command a first argument names exactly, or nullptr.
const Command* findCommand(std::string_view word);

// The words that ask for help wherever they stand before a "--".
inline constexpr std::string_view kHelpWords[] = {"-h", "--help"};

}  // namespace vesk::entry
