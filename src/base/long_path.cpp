/*
 * Rewrites a path purely as text, asking the system nothing. The root, a drive or a server and
 * share, is settled first and written to the result. What follows it is then split into components
 * held on a stack of views, which are joined on at the end. The views point into the caller's
 * text.
 */
#include "base/long_path.hpp"

#include <vector>

namespace vesk {
namespace {

bool separator(char c) {
    return c == '\\' || c == '/';
}

bool letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<std::string> longPathForm(std::string_view path) {
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) return std::string(path);

    std::string out;
    std::string_view rest;
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2])) {
        out = "\\\\?\\" + std::string(path.substr(0, 2)) + "\\";
        rest = path.substr(3);
    } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        // \\server\share: both must be there, and they stay whatever ".." follows.
        std::string_view names = path.substr(2);
        std::size_t server = 0;
        while (server < names.size() && !separator(names[server])) ++server;
        // For "\\srv\data\x", `names` is "srv\data\x": `server` stops at 3 and `share` at 8, so
        // the share's name is the 4 characters from 4 on.
        std::size_t share = server + 1;
        while (share < names.size() && !separator(names[share])) ++share;
        if (server == 0 || server >= names.size() || share == server + 1) return std::nullopt;
        out = "\\\\?\\UNC\\" + std::string(names.substr(0, server)) + "\\" +
              std::string(names.substr(server + 1, share - server - 1)) + "\\";
        rest = share < names.size() ? names.substr(share + 1) : std::string_view();
    } else {
        return std::nullopt;
    }

    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !separator(rest[end])) ++end;
        std::string_view part = rest.substr(0, end);
        // Each pass takes off at least one character, so the loop ends even on a run of
        // separators.
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to drop: "C:\..\a" gives "\\?\C:\a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The root already ends in a backslash.
        if (i > 0) out += '\\';
        out += parts[i];
    }
    return out;
}

}  // namespace vesk
