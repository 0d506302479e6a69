#include "base/stale_files.hpp"

#include <system_error>

namespace vesk {

namespace fs = std::filesystem;

void removeStale(const fs::path& folder, const std::function<bool(std::string_view name)>& isOurs,
                 std::chrono::minutes age) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!isOurs(name)) continue;
        std::error_code ignored;
        // A link or anything else of that name is not ours to remove.
        if (!fs::is_regular_file(entry.symlink_status(ignored))) continue;
        auto written = fs::last_write_time(entry.path(), ignored);
        if (ignored || now - written < age) continue;
        fs::remove(entry.path(), ignored);
    }
}

bool temporaryName(std::string_view name, std::string_view prefix, std::size_t length,
                   std::string_view suffix) {
    if (name.size() != prefix.size() + length + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    for (char c : name.substr(prefix.size(), length)) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace vesk
