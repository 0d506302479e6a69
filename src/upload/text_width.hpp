#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::upload {

// The columns `text` (UTF-8) takes at a terminal: most characters one, wide ones (CJK, most
// emoji) two, combining marks and other zero-width characters none.
std::size_t displayWidth(std::string_view text);

// The longest start of `text` that takes at most `columns` columns, cut between characters; a
// zero-width character stays with the one before it.
std::string_view cutToWidth(std::string_view text, std::size_t columns);

}  // namespace vesk::upload
