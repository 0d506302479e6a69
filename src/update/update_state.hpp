#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "update/times.hpp"
#include "update/version_info.hpp"

namespace vesk::update {

// What the notices remember between runs, kept in update.json beside the session file.
struct updateState {
    Time CheckedAt;                   // when the service was last asked
    std::string CheckedBy;            // the program version that asked
    std::optional<versionInfo> Info;  // the last answer
    Time NotifiedAt;                  // when the outdated notice was last printed
    std::string SeenNotice;           // the ID of the last announcement printed
};

// The state file's path; empty when the configuration folder is unknown.
std::filesystem::path statePath(Context& ctx);

// Reads what it can: a member that cannot be read stays empty and the others are still read.
updateState decodeState(std::string_view text);
// Compact JSON with all five keys, in the order of the record.
std::string encodeState(const updateState& state);

// Overwrites the file, or creates it readable and writable by its owner only. The folder must
// exist already.
Status writeState(const std::filesystem::path& path, std::string_view text);

}  // namespace vesk::update
