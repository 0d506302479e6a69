#include "main/command_help.hpp"

namespace vesk::entry {

namespace {

constexpr std::size_t kColumn = 26;

// "  left" padded to the description column, then the description; a long left part keeps two
// blanks before it.
void row(std::string& out, const std::string& left, std::string_view help) {
    std::string line = "  " + left;
    line += line.size() + 2 <= kColumn ? std::string(kColumn - line.size(), ' ') : "  ";
    out += line;
    out += help;
    out += '\n';
}

std::string optionWords(const Option& option) {
    std::string words;
    if (!option.alias.empty()) words = std::string(option.alias) + ", ";
    words += option.name;
    if (!option.value.empty()) words += " " + std::string(option.value);
    return words;
}

}  // namespace

std::string commandHelp(const Command& command) {
    std::string out = "Usage: vesk " + std::string(command.word());
    if (!command.operands.empty()) out += " " + std::string(command.operands);
    if (!command.options.empty()) out += " [options]";
    out += '\n';
    for (std::size_t i = 1; i < command.words.size(); ++i) {
        if (!command.words[i].starts_with('-')) {
            out += "       vesk " + std::string(command.words[i]) + " (the same)\n";
        }
    }
    out += '\n';
    out += command.about;

    if (!command.subcommands.empty()) {
        out += "\nSubcommands\n";
        for (const Subcommand& sub : command.subcommands) {
            std::string words(sub.word);
            if (!sub.alias.empty()) words += ", " + std::string(sub.alias);
            row(out, words, sub.help);
        }
    }

    out += "\nOptions\n";
    for (const Option& option : command.options) row(out, optionWords(option), option.help);
    row(out, "-h, --help", "show this help");
    if (!command.operands.empty()) {
        out += "  After --, no word is taken as an option, so a value may begin with \"-\".\n";
    }

    if (!command.examples.empty()) {
        out += "\nExamples\n";
        for (std::string_view example : command.examples) {
            out += "  " + std::string(example) + "\n";
        }
    }
    out += "\nShell completion: vesk completion bash|zsh|fish\n";
    return out;
}

}  // namespace vesk::entry
