#include "main/option_check.hpp"

#include <algorithm>

#include "base/format.hpp"
#include "base/quote.hpp"

namespace vesk::entry {

namespace {

// What the command's own taking leaves of `words`: the options are taken in the command's
// order, so an option's value that looks like another option is judged as the command sees it.
commands::Args leftOver(const Command& command, commands::Args words) {
    for (const Option& option : command.options) {
        if (!option.value.empty()) {
            words = commands::takeFlag(words, option.name).second;
        } else if (option.alias.empty()) {
            words = commands::takeBool(words, {option.name}).second;
        } else {
            words = commands::takeBool(words, {option.name, option.alias}).second;
        }
    }
    return words;
}

// A word the command knows as one of its options even where it was not taken (a repeated
// switch, a value option without its value).
bool known(const Command& command, std::string_view word) {
    if (std::find(std::begin(kHelpWords), std::end(kHelpWords), word) != std::end(kHelpWords)) {
        return true;
    }
    for (const Option& option : command.options) {
        if (word == option.name || (!option.alias.empty() && word == option.alias)) return true;
        if (!option.value.empty() && word.starts_with(option.name) &&
            word.size() > option.name.size() && word[option.name.size()] == '=') {
            return true;
        }
    }
    return false;
}

}  // namespace

bool asksForHelp(const commands::Args& words) {
    for (const std::string& word : words) {
        if (word == commands::kEndOfOptions) return false;
        if (std::find(std::begin(kHelpWords), std::end(kHelpWords), word) != std::end(kHelpWords)) {
            return true;
        }
    }
    return false;
}

Status checkOptions(const Command& command, std::string_view typed, const commands::Args& words) {
    for (const std::string& word : leftOver(command, words)) {
        if (word == commands::kEndOfOptions) break;
        // For a command that reads it, a lone "-" stands for standard input, as with other tools.
        if (word == "-" && command.dashIsStdin) continue;
        if (!word.starts_with('-') || known(command, word)) continue;
        const std::string name(typed);
        return fail(format("unknown option %s for vesk %s: run vesk %s --help", quote(word).c_str(),
                           name.c_str(), name.c_str()));
    }
    return {};
}

}  // namespace vesk::entry
