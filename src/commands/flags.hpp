#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::commands {

using Args = std::vector<std::string>;

// Takes the first `name VALUE` or `name=VALUE` out of `args`. An empty value means the option
// was not given. `name` as the very last word is not taken.
std::pair<std::string, Args> takeFlag(const Args& args, std::string_view name);

// Takes the first word equal to any of `names` out of `args`.
std::pair<bool, Args> takeBool(const Args& args, std::initializer_list<std::string_view> names);

}  // namespace vesk::commands
