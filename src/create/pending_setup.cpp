/*
 * Keeps the unanswered questions of a setup in a JSON file under .vesk, so that a later run can
 * take them up. `writePendingSetup` turns the flags and the needed parts of the analysis into a
 * record, and `readPendingSetup` decodes it through `PendingRecord` and rebuilds them. The two
 * sides must agree on the keys. A record that cannot be used is treated as no record, not as an
 * error.
 */
#include "create/pending_setup.hpp"

#include <system_error>

#include "base/json.hpp"
#include "base/read_file.hpp"
#include "create/link_file.hpp"

namespace vesk::create {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPendingLimit = 1 << 20;

// The file's own shape: steps are a list of names here, and flags in `PendingSetup`.
struct PendingRecord {
    std::string ID;
    std::string Name;
    std::vector<std::string> Steps;
    Analysis::SettingLists Settings;
    std::optional<Analysis::DatabaseUse> Database;
};

// Stops at the first field that fails. `writePendingSetup` leaves "database" out when the analysis
// found none, so a record without that key is normal.
Status readJson(const json::Value& v, PendingRecord& out) {
    if (auto s = json::field(v, "id", out.ID); !s) return s;
    if (auto s = json::field(v, "name", out.Name); !s) return s;
    if (auto s = json::field(v, "steps", out.Steps); !s) return s;
    if (auto s = json::field(v, "settings", out.Settings); !s) return s;
    return json::field(v, "database", out.Database);
}

}  // namespace

std::optional<PendingSetup> readPendingSetup(const fs::path& folder, const std::string& id) {
    auto text = readWholeFile(folder / u8".vesk" / kPendingSetupName, kPendingLimit);
    if (!text) return std::nullopt;
    PendingRecord record;
    // The id must match because the folder may since have been linked to another project. An empty
    // id is refused even if the caller's is empty too.
    if (!json::decode(*text, record) || record.ID.empty() || record.ID != id) return std::nullopt;
    PendingSetup pending;
    pending.ID = record.ID;
    pending.Name = record.Name;
    // Both flags start as true in `PendingSetup`; without this reset, a record listing only "env"
    // would bring the database question back as well.
    pending.env = false;
    pending.database = false;
    for (const std::string& step : record.Steps) {
        if (step == "env") pending.env = true;
        if (step == "database") pending.database = true;
    }
    // Unknown step names are ignored, so a record with no known step counts as finished.
    if (!pending.env && !pending.database) return std::nullopt;
    pending.analysis.Settings.Needed = std::move(record.Settings.Needed);
    pending.analysis.Database = std::move(record.Database);
    return pending;
}

Status writePendingSetup(const fs::path& folder, const PendingSetup& pending) {
    // An empty list of steps is never written: finishing the last one deletes the file.
    if (!pending.env && !pending.database) {
        removePendingSetup(folder);
        return {};
    }
    json::Ordered record = json::Ordered::object();
    record["id"] = pending.ID;
    record["name"] = pending.Name;
    json::Ordered steps = json::Ordered::array();
    if (pending.env) steps.push_back("env");
    if (pending.database) steps.push_back("database");
    record["steps"] = std::move(steps);
    json::Ordered needed = json::Ordered::array();
    for (const auto& n : pending.analysis.Settings.Needed) {
        json::Ordered one = json::Ordered::object();
        one["key"] = n.Key;
        one["hint"] = n.Hint;
        needed.push_back(std::move(one));
    }
    json::Ordered settings = json::Ordered::object();
    settings["needed"] = std::move(needed);
    record["settings"] = std::move(settings);
    if (const auto& db = pending.analysis.Database) {
        json::Ordered database = json::Ordered::object();
        database["engine"] = db->Engine;
        database["evidence"] = db->Evidence;
        record["database"] = std::move(database);
    }
    return writeInVesk(folder, kPendingSetupName, json::writeIndented(record) + "\n");
}

void removePendingSetup(const fs::path& folder) {
    std::error_code ignored;
    fs::remove(folder / u8".vesk" / kPendingSetupName, ignored);
}

// Expects at least one flag to be set.
std::string stepsLeft(const PendingSetup& pending) {
    if (pending.env && pending.database) return "the .env import and the database question";
    return pending.env ? "the .env import" : "the database question";
}

}  // namespace vesk::create
