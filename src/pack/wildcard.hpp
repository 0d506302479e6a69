#pragma once

#include <optional>
#include <string_view>

#include "pack/letter_case.hpp"

namespace vesk::pack {

// Shell-style matching of a whole "/"-separated text, with the rules of Go's path.Match: "*" is
// any run without "/", "?" one character other than "/", "[...]" a class (ranges, "^" negates),
// "\" quotes the next character, "**" is nothing special. No value when the pattern is malformed.
// With LetterCase::Ignore a character also matches its other letter case, in a class too: "*.PEM"
// matches "key.pem" and "[A-C]" matches "b".
std::optional<bool> wildcardMatch(std::string_view pattern, std::string_view text,
                                  LetterCase letters = LetterCase::Exact);

}  // namespace vesk::pack
