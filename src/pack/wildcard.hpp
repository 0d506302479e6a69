#pragma once

#include <optional>
#include <string_view>

namespace vesk::pack {

// Shell-style matching of a whole "/"-separated text, with the rules of Go's path.Match: "*" is
// any run without "/", "?" one character other than "/", "[...]" a class (ranges, "^" negates),
// "\" quotes the next character, "**" is nothing special. No value when the pattern is malformed.
std::optional<bool> wildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace vesk::pack
