/*
 * Answers the calls that set up a project: telling from a folder's files what it is, creating the
 * project and linking a database to it. Each route checks the sign-in first and goes on only when
 * it passes, since a failed check has already written the answer. The handlers use the service's
 * shared state without locking, because they run with the mutex held. Linking works only on an app
 * that is already in that state.
 */
#include <httplib.h>

#include <regex>

#include "folder_analysis.hpp"
#include "routes.hpp"

namespace vesk::local {

namespace {

// The address a project's app gets from its subdomain.
constexpr const char* kAppDomain = ".apps.orvandi.local";

// Kind and stack are left out when empty, while runtime is always present, with both strings empty
// for an app just created.
nlohmann::json appJson(const AppRecord& app) {
    nlohmann::json j = {{"id", app.id}, {"name", app.name}, {"subdomain", app.subdomain}};
    if (!app.kind.empty()) j["kind"] = app.kind;
    if (!app.stack.empty()) j["stack"] = app.stack;
    j["runtime"] = {{"state", app.runtimeState}, {"live_commit", app.liveCommit}};
    return j;
}

// A missing member, one of another type and a body that is not an object all give an empty string,
// so callers cannot tell these apart.
std::string stringMember(const nlohmann::json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return "";
    return body[key].get<std::string>();
}

void detect(const httplib::Request& req, httplib::Response& res) {
    auto body = bodyJson(req);
    if (!body.is_object()) return sendError(res, 400, "bad_request", "the body is not JSON");
    std::map<std::string, std::string> files;
    std::vector<std::string> paths;
    if (body.contains("files") && body["files"].is_object()) {
        for (const auto& [name, text] : body["files"].items()) {
            if (text.is_string()) files[name] = text.get<std::string>();
        }
    }
    if (body.contains("paths") && body["paths"].is_array()) {
        for (const auto& p : body["paths"]) {
            if (p.is_string()) paths.push_back(p.get<std::string>());
        }
    }
    auto verdict = analyseFolder(files, paths);
    if (!verdict)
        return sendError(res, 422, "unrecognised", "nothing in this folder tells what it is");
    sendJson(res, 200, {{"data", *verdict}});
}

void createApp(Service& service, const httplib::Request& req, httplib::Response& res) {
    // One character, or up to 61 between two that are not dashes: 1 + 61 + 1 = 63. "my-shop"
    // passes, "shop-" does not.
    static const std::regex valid("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$");
    auto body = bodyJson(req);
    std::string name = stringMember(body, "name");
    std::string subdomain = stringMember(body, "subdomain");
    if (subdomain.empty()) subdomain = name;
    // A body that is not a JSON object has left the name empty and is refused here, so the code
    // below can look into it directly.
    if (!std::regex_match(name, valid) || !std::regex_match(subdomain, valid)) {
        return sendError(res, 422, "invalid_name",
                         "a project name is 1-63 letters a-z, digits and dashes");
    }
    State& state = service.state();
    for (const AppRecord& app : state.apps) {
        // Stored subdomains include the domain, so the suffix is added before comparing: "shop" is
        // checked as "shop.apps.orvandi.local".
        if (app.name == name || app.subdomain == subdomain + kAppDomain) {
            return sendError(res, 409, "name_taken",
                             "the name " + name + " is taken: pick another one");
        }
    }
    AppRecord app;
    // Taken after the checks, so that a refused request uses up no id.
    app.id = state.newId("app_");
    app.name = name;
    app.subdomain = subdomain + kAppDomain;
    app.kind = stringMember(body, "kind");
    app.stack = stringMember(body, "stack");
    if (body.contains("env") && body["env"].is_object()) {
        for (const auto& [key, value] : body["env"].items()) {
            if (value.is_string()) app.env[key] = value.get<std::string>();
        }
    }
    state.apps.push_back(app);
    sendJson(res, 201, {{"data", appJson(app)}});
}

void linkDatabase(Service& service, const httplib::Request& req, httplib::Response& res) {
    State& state = service.state();
    AppRecord* app = state.app(req.matches[1]);
    if (app == nullptr) return sendError(res, 404, "not_found", "no such project");
    DatabaseRecord* db = state.database(stringMember(bodyJson(req), "database_id"));
    if (db == nullptr) return sendError(res, 422, "unknown_database", "no such database");
    app->databaseId = db->id;
    // The app finds its database through this variable from its next deployment on.
    app->env["DATABASE_URL"] = db->type + "://" + db->name + ".db.orvandi.local/" + db->name;
    sendJson(res, 200, {{"data", nullptr}});
}

}  // namespace

void installSetupRoutes(Service& service) {
    service.handle("POST", "/git/detect",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (requireSignIn(service, req, res)) detect(req, res);
                   });
    service.handle("POST", "/apps",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (requireSignIn(service, req, res)) createApp(service, req, res);
                   });
    service.handle("PUT", "/apps/([^/]+)/database",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (requireSignIn(service, req, res)) linkDatabase(service, req, res);
                   });
}

}  // namespace vesk::local
