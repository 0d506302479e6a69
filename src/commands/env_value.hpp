#pragma once

#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"

namespace vesk::commands {

// The most a piped value may hold; a longer input is cut there and the rest is left unread.
inline constexpr std::size_t kMaxPipedValue = 65536;

// The value for `key`, typed at the console with echo off (prompted on standard error), or else
// everything piped in, up to kMaxPipedValue bytes. Trailing line ends are dropped either way.
Result<std::string> readValue(Context& ctx, std::string_view key);

}  // namespace vesk::commands
