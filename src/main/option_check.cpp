#include "main/option_check.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "main/nearest.hpp"

namespace vesk::entry {

namespace {

bool isHelpWord(std::string_view word) {
    return std::find(std::begin(kHelpWords), std::end(kHelpWords), word) != std::end(kHelpWords);
}

// A word the command knows as one of its options even where it was not taken (a repeated
// switch, a value option without its value).
bool known(const Command& command, std::string_view word) {
    if (isHelpWord(word)) return true;
    for (const Option& option : command.options) {
        if (word == option.name || (!option.alias.empty() && word == option.alias)) return true;
        if (!option.value.empty() && word.starts_with(option.name) &&
            word.size() > option.name.size() && word[option.name.size()] == '=') {
            return true;
        }
    }
    return false;
}

// A lone "-" is a word (standard input, by custom), not an option.
bool looksLikeOption(std::string_view word) {
    return word.size() > 1 && word.starts_with('-');
}

// "run vesk deploy --help", or "did you mean --dry-run?" when one of the command's options is
// close to what was typed.
std::string unknownOptionHint(const Command& command, std::string_view word,
                              const std::string& name) {
    const std::string_view typed = word.substr(0, word.find('='));
    std::vector<std::string_view> candidates;
    for (const Option& option : command.options) {
        candidates.push_back(option.name);
        if (!option.alias.empty()) candidates.push_back(option.alias);
    }
    candidates.push_back("--help");
    if (auto meant = nearest(typed, candidates))
        return format("did you mean %.*s?", int(meant->size()), meant->data());
    return format("run vesk %s --help", name.c_str());
}

// Why a stray word may have been typed: after a switch, as if the switch took it; or as the
// value of an option not given, that such a word fits.
std::string strayWordHint(const Command& command, const Taking& taking, std::size_t stray,
                          const std::string& name) {
    const std::string help = format("run vesk %s --help", name.c_str());
    const std::string& word = taking.line.words()[stray];
    if (const std::size_t at = taking.places[stray]; at > 0) {
        const std::string& before = taking.line.given()[at - 1];
        for (const Option& option : command.options) {
            if (option.value.empty() && (before == option.name || before == option.alias)) {
                return format("%s takes no value (%s)", before.c_str(), help.c_str());
            }
        }
    }
    for (const Option& option : command.options) {
        const bool wasGiven =
            std::find(taking.found.begin(), taking.found.end(), &option) != taking.found.end();
        if (!wasGiven && option.fits && option.fits(word)) {
            return format("did you mean %.*s %s?", int(option.name.size()), option.name.data(),
                          word.c_str());
        }
    }
    return help;
}

}  // namespace

bool asksForHelp(const commands::Args& words) {
    for (const std::string& word : words) {
        if (word == commands::kEndOfOptions) return false;
        if (isHelpWord(word)) return true;
    }
    return false;
}

Status checkArguments(const Command& command, std::string_view typed, const Taking& taking) {
    const std::string name(typed);
    const commands::Args& words = taking.line.words();
    // Each operand by its index among the words.
    std::vector<std::size_t> operands;
    bool ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!ended && word == commands::kEndOfOptions) {
            ended = true;
        } else if (ended || !looksLikeOption(word)) {
            operands.push_back(i);
        } else if (!known(command, word)) {
            return fail(format("unknown option %s for vesk %s: %s", quote(word).c_str(),
                               name.c_str(), unknownOptionHint(command, word, name).c_str()));
        }
    }

    std::size_t allowed = command.maxWords;
    std::string usage = name;
    if (!command.subcommands.empty() && !operands.empty()) {
        const std::string& first = words[operands.front()];
        auto sub =
            std::find_if(command.subcommands.begin(), command.subcommands.end(),
                         [&](const Subcommand& s) { return first == s.word || first == s.alias; });
        // A word that is no subcommand is the handler's to refuse, in its own words.
        if (sub == command.subcommands.end()) return {};
        allowed = sub->maxWords == kAnyWords ? kAnyWords : sub->maxWords + 1;
        usage += " " + first;
    }
    for (const Option* option : taking.found) {
        if (option->moreWords) allowed = kAnyWords;
    }
    if (operands.size() <= allowed) return {};
    const std::size_t stray = operands[allowed];
    return fail(format("unexpected argument %s for vesk %s: %s", quote(words[stray]).c_str(),
                       usage.c_str(), strayWordHint(command, taking, stray, name).c_str()));
}

}  // namespace vesk::entry
