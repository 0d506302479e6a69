/*
 * Answers requests to list and create databases and to send text to one, working on the records in
 * the service's State. Each route checks the sign-in before its handler runs. No engine is started
 * or queried: creating adds a record, and the query and exec routes send the text back behind the
 * database's name.
 */
#include <httplib.h>

#include <cstdlib>

#include "routes.hpp"

namespace vesk::local {

namespace {

// Used by both list and create, so a database has the same shape in either reply.
nlohmann::json databaseJson(const DatabaseRecord& db) {
    return {{"id", db.id},
            {"name", db.name},
            {"type", db.type},
            {"version", db.version},
            {"status", db.status}};
}

std::string stringMember(const nlohmann::json& body, const char* key) {
    // The order counts: indexing a const JSON object by a key it lacks is undefined, so contains
    // is tested before body[key].
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return "";
    return body[key].get<std::string>();
}

// The version a new database of each engine starts on; empty for an engine the service lacks.
std::string versionOf(const std::string& type) {
    if (type == "postgres") return "16";
    if (type == "mysql") return "8.0";
    if (type == "mongodb") return "7.0";
    if (type == "redis") return "7.2";
    return "";
}

void list(Service& service, const httplib::Request& req, httplib::Response& res) {
    std::size_t limit = 100;
    if (req.has_param("limit"))
        limit = std::strtoul(req.get_param_value("limit").c_str(), nullptr, 10);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& db : service.state().databases) {
        // Tested before adding, so a limit of 0 returns no records at all.
        if (out.size() >= limit) break;
        out.push_back(databaseJson(db));
    }
    sendJson(res, 200, {{"data", {{"databases", out}}}});
}

void create(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto body = bodyJson(req);
    std::string name = stringMember(body, "name");
    std::string type = stringMember(body, "type");
    if (name.empty()) return sendError(res, 422, "invalid_name", "a database needs a name");
    std::string version = versionOf(type);
    // The version lookup doubles as the check on the type, so an engine added to versionOf is
    // accepted here with no other change. The match is exact, including case.
    if (version.empty()) return sendError(res, 422, "invalid_type", "no database of type " + type);
    State& state = service.state();
    for (const auto& db : state.databases) {
        if (db.name == name)
            return sendError(res, 409, "name_taken", "a database named " + name + " exists");
    }
    DatabaseRecord db;
    // The id is drawn only after all checks have passed, so a refused request uses none up. The
    // status is not set here and keeps what DatabaseRecord starts it with.
    db.id = state.newId("db_");
    db.name = name;
    db.type = type;
    db.version = version;
    state.databases.push_back(db);
    sendJson(res, 201, {{"data", databaseJson(db)}});
}

// Echoes what it was sent, as a console of the database would print it.
void run(Service& service, const httplib::Request& req, httplib::Response& res, const char* key) {
    DatabaseRecord* db = service.state().database(req.matches[1]);
    if (db == nullptr) return sendError(res, 404, "not_found", "no such database");
    std::string text = stringMember(bodyJson(req), key);
    sendJson(res, 200, {{"data", {{"output", db->name + "> " + text + "\n"}}}});
}

}  // namespace

void installDatabaseRoutes(Service& service) {
    service.handle("GET", "/databases",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (requireSignIn(service, req, res)) list(service, req, res);
                   });
    service.handle("POST", "/databases",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (requireSignIn(service, req, res)) create(service, req, res);
                   });
    // The group takes one path segment, up to the next slash, and run reads it as matches[1].
    service.handle("POST", "/databases/([^/]+)/query",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (requireSignIn(service, req, res)) run(service, req, res, "query");
                   });
    service.handle("POST", "/databases/([^/]+)/exec",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (requireSignIn(service, req, res)) run(service, req, res, "command");
                   });
}

}  // namespace vesk::local
