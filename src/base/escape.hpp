#pragma once

#include <string>
#include <string_view>

namespace vesk {

// `text` escaped to stand as one segment of a URL path (as Go's url.PathEscape).
std::string pathSegment(std::string_view text);

// `text` escaped to stand as a value in a URL query; a space becomes "+" (as Go's url.QueryEscape).
std::string queryComponent(std::string_view text);

}  // namespace vesk
