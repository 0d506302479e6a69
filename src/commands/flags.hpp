#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::commands {

using Args = std::vector<std::string>;

// The word after which nothing is taken as an option, so a value may begin with "-".
inline constexpr std::string_view kEndOfOptions = "--";

// Where `takeFlag` and `takeBool` find what they take: the first word and how many.
struct Found {
    std::size_t at = 0;
    std::size_t count = 0;  // 0: nothing found
};
Found findFlag(const Args& args, std::string_view name);
Found findBool(const Args& args, std::initializer_list<std::string_view> names);

// Takes the first `name VALUE` or `name=VALUE` before any "--" out of `args`. An empty value
// means the option was not given. `name` as the last word before the end of the options is not
// taken.
std::pair<std::string, Args> takeFlag(const Args& args, std::string_view name);

// Takes the first word before any "--" equal to any of `names` out of `args`.
std::pair<bool, Args> takeBool(const Args& args, std::initializer_list<std::string_view> names);

// The words a command reads as its own: `args` without the first "--".
Args operands(const Args& args);

// The words of `args` that are no option: before the first "--" those that do not begin with
// "-" (a lone "-" is a word), and every word after it.
Args positional(const Args& args);

}  // namespace vesk::commands
