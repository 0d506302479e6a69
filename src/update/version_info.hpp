#pragma once

#include <optional>
#include <string>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"

namespace vesk::update {

// What the service says about releases to the version that asks, and to all users.
struct versionInfo {
    // The release file for the asking operating system and processor.
    struct Download {
        std::string URL;
        std::string SHA256;  // hexadecimal
    };
    struct Release {
        std::string Version;
        std::string Notes;
        std::optional<Download> Asset;
    };
    // "outdated", "deprecated", "blocked", "dev", or a status that needs no action.
    struct Standing {
        std::string Status;
        std::string Message;
    };
    struct Notice {
        std::string ID;
        std::string Level;  // "info", "warning", "critical" or another
        std::string Message;
        std::string Link;
    };

    std::optional<Release> Latest;
    Standing Current;
    std::optional<Notice> Announcement;
};

Status readJson(const json::Value& v, versionInfo::Download& out);
Status readJson(const json::Value& v, versionInfo::Release& out);
Status readJson(const json::Value& v, versionInfo::Standing& out);
Status readJson(const json::Value& v, versionInfo::Notice& out);
Status readJson(const json::Value& v, versionInfo& out);

// The record with every key present, absent objects as null, in the order above.
json::Ordered toJson(const versionInfo& info);

// Asks the service what it says about this version, without a token: no sign-in needed.
Result<versionInfo> askVersion(Context& ctx, const api::Config& config);

}  // namespace vesk::update
