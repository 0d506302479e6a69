#include "commands/flags.hpp"

#include <algorithm>

namespace vesk::commands {

std::pair<std::string, Args> takeFlag(const Args& args, std::string_view name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == name && i + 1 < args.size()) {
            Args rest;
            rest.reserve(args.size() - 2);
            for (std::size_t j = 0; j < args.size(); ++j) {
                if (j != i && j != i + 1) rest.push_back(args[j]);
            }
            return {args[i + 1], std::move(rest)};
        }
        if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
            Args rest;
            rest.reserve(args.size() - 1);
            for (std::size_t j = 0; j < args.size(); ++j) {
                if (j != i) rest.push_back(args[j]);
            }
            return {word.substr(name.size() + 1), std::move(rest)};
        }
    }
    return {"", args};
}

std::pair<bool, Args> takeBool(const Args& args, std::initializer_list<std::string_view> names) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::find(names.begin(), names.end(), args[i]) != names.end()) {
            Args rest = args;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            return {true, std::move(rest)};
        }
    }
    return {false, args};
}

}  // namespace vesk::commands
