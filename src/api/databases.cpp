/*
 * Each lookup sends a fresh GET: findDatabase scans what listDatabases brings back, one page read
 * through the readJson overloads, and a failed request's error goes back to the caller.
 */
#include "api/databases.hpp"

#include "api/client.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/unicode.hpp"

namespace vesk::api {

Status readJson(const json::Value& v, Database& out) {
    if (auto s = json::field(v, "id", out.ID); !s) return s;
    if (auto s = json::field(v, "name", out.Name); !s) return s;
    if (auto s = json::field(v, "type", out.Type); !s) return s;
    if (auto s = json::field(v, "version", out.Version); !s) return s;
    return json::field(v, "status", out.Status);
}

namespace {

struct DatabaseList {
    std::vector<Database> databases;
};

Status readJson(const json::Value& v, DatabaseList& out) {
    return json::field(v, "databases", out.databases);
}

}  // namespace

Result<std::vector<Database>> listDatabases(Context& ctx, Config& config) {
    DatabaseList list;
    auto sent = call(ctx, config, "GET", "/databases?limit=100", std::nullopt, into(list));
    if (!sent) return std::unexpected(sent.error());
    // A member is not moved from by a plain return: without the move the whole vector would be
    // copied.
    return std::move(list.databases);
}

Result<Database> findDatabase(Context& ctx, Config& config, std::string_view ref) {
    auto list = listDatabases(ctx, config);
    if (!list) return std::unexpected(list.error());
    // ID and name are tested together, so list order decides: for "b", an entry named "B" wins
    // over a later one whose ID is "b".
    for (const Database& db : *list) {
        if (db.ID == ref || equalFold(db.Name, ref)) return db;
    }
    return fail(format("no database %s: run vesk db", quote(ref).c_str()));
}

}  // namespace vesk::api
