#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "os/letter_case.hpp"

namespace vesk::scan {

// Folder names that are never scanned: dependencies, caches, tool and editor data.
extern const std::unordered_set<std::string_view> skippedDirs;

// Example environment files, uploaded although their names look private.
extern const std::unordered_set<std::string_view> envExamples;

// Whether a file of this name (last path component) is never uploaded.
bool skipFile(std::string_view name, os::LetterCase letters = os::kNameCase);
// Whether a folder of this name is in skippedDirs.
bool skippedDir(std::string_view name, os::LetterCase letters = os::kNameCase);
// Whether two entry names are one name.
bool sameName(std::string_view a, std::string_view b, os::LetterCase letters = os::kNameCase);

// Whether the file system can report the status of `path` (links followed).
bool exists(const std::string& path);

}  // namespace vesk::scan
