/*
 * Asks the service which version is current and converts its answer from and to JSON. askVersion
 * sends the platform and the running version, and api::send fills a versionInfo from the reply.
 * toJson later writes that record into the state file under the same keys that the readJson
 * functions look up, so a key renamed on one side alone would break reading stored answers.
 */
#include "update/version_info.hpp"

#include "api/client.hpp"
#include "base/escape.hpp"
#include "base/platform.hpp"

namespace vesk::update {

Status readJson(const json::Value& v, versionInfo::Download& out) {
    if (auto s = json::field(v, "url", out.URL); !s) return s;
    return json::field(v, "sha256", out.SHA256);
}

// Members are read in a fixed order and the first failure ends the reading, so a bad version
// leaves notes and asset at their defaults.
Status readJson(const json::Value& v, versionInfo::Release& out) {
    if (auto s = json::field(v, "version", out.Version); !s) return s;
    if (auto s = json::field(v, "notes", out.Notes); !s) return s;
    return json::field(v, "asset", out.Asset);
}

Status readJson(const json::Value& v, versionInfo::Standing& out) {
    if (auto s = json::field(v, "status", out.Status); !s) return s;
    return json::field(v, "message", out.Message);
}

Status readJson(const json::Value& v, versionInfo::Notice& out) {
    if (auto s = json::field(v, "id", out.ID); !s) return s;
    if (auto s = json::field(v, "level", out.Level); !s) return s;
    if (auto s = json::field(v, "message", out.Message); !s) return s;
    return json::field(v, "link", out.Link);
}

// The order matters for a damaged state file: decodeState ignores the status and keeps what was
// filled in, so an error in latest also costs it current and announcement.
Status readJson(const json::Value& v, versionInfo& out) {
    if (auto s = json::field(v, "latest", out.Latest); !s) return s;
    if (auto s = json::field(v, "current", out.Current); !s) return s;
    return json::field(v, "announcement", out.Announcement);
}

json::Ordered toJson(const versionInfo& info) {
    json::Ordered o = json::Ordered::object();
    if (info.Latest) {
        json::Ordered latest = json::Ordered::object();
        latest["version"] = info.Latest->Version;
        latest["notes"] = info.Latest->Notes;
        if (info.Latest->Asset) {
            latest["asset"] = {{"url", info.Latest->Asset->URL},
                               {"sha256", info.Latest->Asset->SHA256}};
        } else {
            // An absent part is written as an explicit null, which keeps the set of keys the same
            // for each answer.
            latest["asset"] = nullptr;
        }
        o["latest"] = std::move(latest);
    } else {
        o["latest"] = nullptr;
    }
    // Current is not optional, so it is written without a test, even when its texts are empty.
    o["current"] = {{"status", info.Current.Status}, {"message", info.Current.Message}};
    if (info.Announcement) {
        o["announcement"] = {{"id", info.Announcement->ID},
                             {"level", info.Announcement->Level},
                             {"message", info.Announcement->Message},
                             {"link", info.Announcement->Link}};
    } else {
        o["announcement"] = nullptr;
    }
    return o;
}

Result<versionInfo> askVersion(Context& ctx, const api::Config& config) {
    // Keys in alphabetical order: the one canonical spelling of this query.
    std::string path = "/cli/version?arch=" + queryComponent(archName()) +
                       "&os=" + queryComponent(osName()) +
                       "&version=" + queryComponent(ctx.run.version);
    versionInfo info;
    auto status = api::send(ctx, config, "GET", path, std::nullopt, api::into(info), "");
    // On failure a partly filled info is dropped and only the error is returned, unlike the
    // lenient reading of the stored copy.
    if (!status) return std::unexpected(status.error());
    return info;
}

}  // namespace vesk::update
