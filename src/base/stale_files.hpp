#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace vesk {

// Removes the regular files directly in `folder` whose name `isOurs` accepts and that nothing
// has written to for longer than `age`: the temporary files of runs that were killed before
// they could remove them. Errors are ignored; a file still being written is never touched, as
// long as `age` is longer than its writer may pause.
void removeStale(const std::filesystem::path& folder,
                 const std::function<bool(std::string_view name)>& isOurs,
                 std::chrono::minutes age);

// Whether `name` is `prefix`, then `length` letters or digits, then `suffix`: the shape of the
// names our temporary files get.
bool temporaryName(std::string_view name, std::string_view prefix, std::size_t length,
                   std::string_view suffix);

}  // namespace vesk
