#include "commands/flags.hpp"

#include <algorithm>

namespace vesk::commands {

namespace {

// Where the options end: the first "--", or the end of the list.
std::size_t optionsEnd(const Args& args) {
    return static_cast<std::size_t>(std::find(args.begin(), args.end(), kEndOfOptions) -
                                    args.begin());
}

Args without(const Args& args, std::size_t first, std::size_t count) {
    Args rest;
    rest.reserve(args.size() - count);
    for (std::size_t j = 0; j < args.size(); ++j) {
        if (j < first || j >= first + count) rest.push_back(args[j]);
    }
    return rest;
}

}  // namespace

Found findFlag(const Args& args, std::string_view name) {
    const std::size_t end = optionsEnd(args);
    for (std::size_t i = 0; i < end; ++i) {
        const std::string& word = args[i];
        if (word == name && i + 1 < end) return {i, 2};
        if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
            return {i, 1};
        }
    }
    return {};
}

Found findBool(const Args& args, std::initializer_list<std::string_view> names) {
    const std::size_t end = optionsEnd(args);
    for (std::size_t i = 0; i < end; ++i) {
        if (std::find(names.begin(), names.end(), args[i]) != names.end()) return {i, 1};
    }
    return {};
}

std::pair<std::string, Args> takeFlag(const Args& args, std::string_view name) {
    const Found found = findFlag(args, name);
    if (found.count == 0) return {"", args};
    const std::string& word = args[found.at];
    std::string value = found.count == 2 ? args[found.at + 1] : word.substr(name.size() + 1);
    return {std::move(value), without(args, found.at, found.count)};
}

std::pair<bool, Args> takeBool(const Args& args, std::initializer_list<std::string_view> names) {
    const Found found = findBool(args, names);
    if (found.count == 0) return {false, args};
    return {true, without(args, found.at, found.count)};
}

Args operands(const Args& args) {
    const std::size_t end = optionsEnd(args);
    if (end == args.size()) return args;
    return without(args, end, 1);
}

Args positional(const Args& args) {
    const std::size_t end = optionsEnd(args);
    Args words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i == end) continue;
        if (i > end || args[i].size() < 2 || args[i][0] != '-') words.push_back(args[i]);
    }
    return words;
}

}  // namespace vesk::commands
