#pragma once

#include <map>
#include <string>

namespace vesk::upload {

// The left-out names for the deploy summary: sorted by bytes, at most eight, then "and N more".
std::string leftOutList(const std::map<std::string, int>& leftOut);

}  // namespace vesk::upload
