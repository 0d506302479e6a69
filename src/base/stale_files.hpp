#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace vesk {

// Removes the regular files directly in `folder` whose name `isOurs` accepts and that no run
// holds (see HeldFile): the temporary files of runs that were killed before they could remove
// them. A file another run is still writing is held, and stays. Errors are ignored.
void removeLeftovers(const std::filesystem::path& folder,
                     const std::function<bool(std::string_view name)>& isOurs);

// Whether `name` is `prefix`, then `length` letters or digits, then `suffix`: the shape of the
// names our temporary files get.
bool temporaryName(std::string_view name, std::string_view prefix, std::size_t length,
                   std::string_view suffix);

}  // namespace vesk
