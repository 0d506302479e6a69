/*
 * Walks one level of a folder and removes the entries that both the caller's name filter and
 * HeldFile let through.
 */
#include "base/stale_files.hpp"

#include <system_error>

#include "base/held_file.hpp"
#include "base/platform.hpp"

namespace vesk {

namespace fs = std::filesystem;

void removeLeftovers(const fs::path& folder,
                     const std::function<bool(std::string_view name)>& isOurs) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        // The name is judged first, so files that are not ours are never taken.
        if (!isOurs(pathText(entry.path().filename()))) continue;
        if (auto leftover = HeldFile::take(entry.path())) (void)leftover->remove();
    }
}

bool temporaryName(std::string_view name, std::string_view prefix, std::size_t length,
                   std::string_view suffix) {
    // The exact size keeps prefix and suffix from overlapping: "tmp-", 6 and ".part" need 15
    // characters.
    if (name.size() != prefix.size() + length + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    for (char c : name.substr(prefix.size(), length)) {
        // Plain ASCII ranges, so the locale plays no part.
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace vesk
