/*
 * Turns a root folder into the text that joinNative puts before relative paths.
 */
#include "os/native_path.hpp"

#include <filesystem>

#include "base/platform.hpp"

namespace vesk::os {

std::string nativePrefix(std::string_view root) {
    std::string clean = pathText(utf8Path(root).lexically_normal());
    while (clean.size() > 1 && (clean.back() == '/' || clean.back() == '\\')) clean.pop_back();
    if (clean.empty() || clean == ".") return "";
    // The loop above leaves "/" its only character, so no second separator is added.
    if (clean.back() != '/' && clean.back() != '\\')
        clean += std::filesystem::path::preferred_separator;
    return clean;
}

}  // namespace vesk::os
