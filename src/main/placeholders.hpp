#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::entry {

// A name and the text that takes the place of "{name}".
using Place = std::pair<std::string_view, std::string>;

// `text` with each "{name}" that `places` names replaced by its text. Braces around any other
// text (the shells' own "${word}", "{ ...; }") stay as they are, and what is put in is not
// looked at again.
std::string fillPlaces(std::string_view text, std::initializer_list<Place> places);

}  // namespace vesk::entry
