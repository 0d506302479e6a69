#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk::local {

// A plausible verdict on a folder from the telling files' texts and the upload paths, in the
// shape the client reads; none when nothing in it is recognisable.
std::optional<nlohmann::json> analyseFolder(const std::map<std::string, std::string>& files,
                                            const std::vector<std::string>& paths);

}  // namespace vesk::local
