/*
 * Splits command words into options and the rest. The search helpers return a Found range, which
 * without() cuts out of a copy, so the caller's list is never changed. Each take removes one
 * occurrence; for a repeated option, call again with the words left. CommandLine only holds
 * results taken earlier and looks them up by name.
 */
#include "commands/flags.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vesk::commands {

namespace {

// Where the options end: the first "--", or the end of the list.
std::size_t optionsEnd(const Args& args) {
    return static_cast<std::size_t>(std::find(args.begin(), args.end(), kEndOfOptions) -
                                    args.begin());
}

// The range must lie within `args`: a count larger than its size would wrap in the reserve.
Args without(const Args& args, Found found) {
    Args rest;
    rest.reserve(args.size() - found.count);
    for (std::size_t j = 0; j < args.size(); ++j) {
        if (j < found.at || j >= found.at + found.count) rest.push_back(args[j]);
    }
    return rest;
}

Found findFlag(const Args& args, std::string_view name) {
    const std::size_t end = optionsEnd(args);
    for (std::size_t i = 0; i < end; ++i) {
        const std::string& word = args[i];
        // The next word is the value even if it looks like an option: "--project --json" takes
        // "--json". It must stand before the "--", so "--project -- x" takes nothing.
        if (word == name && i + 1 < end) return {i, 2};
        // The character after the name has to be "=", or "--projects=x" would pass for
        // "--project".
        if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
            return {i, 1};
        }
    }
    return {};
}

Found findBool(const Args& args, std::initializer_list<std::string_view> names) {
    const std::size_t end = optionsEnd(args);
    for (std::size_t i = 0; i < end; ++i) {
        // The earliest word wins, whatever the order of `names`.
        if (std::find(names.begin(), names.end(), args[i]) != names.end()) return {i, 1};
    }
    return {};
}

}  // namespace

FlagTaken takeFlag(const Args& args, std::string_view name) {
    const Found found = findFlag(args, name);
    if (found.count == 0) return {"", args, found};
    const std::string& word = args[found.at];
    // For "--project=web" the name has 9 characters, so the value starts at index 10: "web".
    std::string value = found.count == 2 ? args[found.at + 1] : word.substr(name.size() + 1);
    return {std::move(value), without(args, found), found};
}

BoolTaken takeBool(const Args& args, std::initializer_list<std::string_view> names) {
    const Found found = findBool(args, names);
    if (found.count == 0) return {false, args, found};
    return {true, without(args, found), found};
}

Args operands(const Args& args) {
    const std::size_t end = optionsEnd(args);
    if (end == args.size()) return args;
    return without(args, {end, 1});
}

Args positional(const Args& args) {
    const std::size_t end = optionsEnd(args);
    Args words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i == end) continue;
        // Past the "--" each word counts. Before it, the size test keeps a lone "-" and an empty
        // word, and guards the look at the first character.
        if (i > end || args[i].size() < 2 || args[i][0] != '-') words.push_back(args[i]);
    }
    return words;
}

CommandLine::CommandLine(Args given, std::vector<Taken> options, Args words)
    : given_(std::move(given)), options_(std::move(options)), words_(std::move(words)) {}

bool CommandLine::has(std::string_view name) const {
    return option(name).given;
}

const std::string& CommandLine::value(std::string_view name) const {
    return option(name).value;
}

// The reference points into options_, so what value() returns lives no longer than this
// CommandLine.
const CommandLine::Taken& CommandLine::option(std::string_view name) const {
    for (const Taken& taken : options_) {
        if (taken.name == name) return taken;
    }
    throw std::logic_error("the command declares no option " + std::string(name));
}

}  // namespace vesk::commands
