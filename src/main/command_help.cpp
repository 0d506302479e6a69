#include "main/command_help.hpp"

#include "base/unicode.hpp"

namespace vesk::entry {

namespace {

constexpr std::size_t kColumn = 26;
constexpr std::size_t kWidth = 80;

// `text` as lines of at most kWidth columns, broken between words: the first line after `first`,
// the others after `indent` spaces. A word too long for any line stands alone on one.
void wrapped(std::string& out, std::string first, std::size_t indent, std::string_view text) {
    std::string line = std::move(first);
    std::size_t used = codePointCount(line);
    bool fresh = true;  // no word on the line yet
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        const std::size_t width = codePointCount(word);
        if (!fresh && used + 1 + width > kWidth) {
            out += line + '\n';
            line.assign(indent, ' ');
            used = indent;
        } else if (!fresh) {
            line += ' ';
            ++used;
        }
        line += word;
        used += width;
        fresh = false;
    }
    out += line + '\n';
}

// "  left" and its description in the column, wrapped under it. A left part too wide for the
// column puts the description on the next line, so every description starts in the same column.
void row(std::string& out, const std::string& left, std::string_view help) {
    std::string line = "  " + left;
    if (line.size() + 2 > kColumn) {
        out += line + '\n';
        line.clear();
    }
    line.resize(kColumn, ' ');
    wrapped(out, std::move(line), kColumn, help);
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
    // The usage line continues under the first word after the command's name.
    const std::string lead = "Usage: vesk " + std::string(command.word()) + " ";
    std::string operands(command.operands);
    if (!command.options.empty()) operands += operands.empty() ? "[options]" : " [options]";
    std::string out;
    if (operands.empty()) {
        out = lead.substr(0, lead.size() - 1) + '\n';
    } else {
        wrapped(out, lead, codePointCount(lead), operands);
    }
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
