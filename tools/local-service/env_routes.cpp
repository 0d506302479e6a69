/*
 * Lets a signed-in client list the names of a project's environment variables and set or remove
 * several at once. Both routes find the project in the shared state and answer through namesOf, so
 * values go in by PATCH but are left out of the answers. applyChange checks a whole body before
 * its first write, and the handlers run under the service's lock, so a change is seen complete or
 * not at all.
 */
#include <httplib.h>

#include "routes.hpp"

namespace vesk::local {

namespace {

nlohmann::json namesOf(const AppRecord& app) {
    nlohmann::json names = nlohmann::json::array();
    for (const auto& [name, value] : app.env) names.push_back(name);
    return {{"names", names}};
}

// Applies a {"set": {...}} or {"unset": [...]} change; false (and nothing changed) when the body
// is not one of them.
bool applyChange(AppRecord& app, const nlohmann::json& body) {
    if (!body.is_object()) return false;
    // "set" wins when both keys are usable: {"set": {"A": "1"}, "unset": ["B"]} stores A and
    // leaves B alone.
    if (auto set = body.find("set"); set != body.end() && set->is_object()) {
        // A separate pass before any write: {"A": "1", "B": 2} is refused at B while A is still
        // unstored.
        for (const auto& [name, value] : set->items()) {
            if (name.empty() || !value.is_string()) return false;
        }
        for (const auto& [name, value] : set->items()) app.env[name] = value.get<std::string>();
        return true;
    }
    if (auto unset = body.find("unset"); unset != body.end() && unset->is_array()) {
        for (const auto& name : *unset) {
            if (!name.is_string()) return false;
        }
        // Erasing a name that is not there does nothing, so repeating an unset succeeds too.
        for (const auto& name : *unset) app.env.erase(name.get<std::string>());
        return true;
    }
    return false;
}

}  // namespace

void installEnvRoutes(Service& service) {
    service.handle("GET", R"(/apps/([^/]+)/env)",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (!requireSignIn(service, req, res)) return;
                       AppRecord* app = service.state().app(req.matches[1]);
                       if (app == nullptr)
                           return sendError(res, 404, "not_found", "no such project");
                       sendJson(res, 200, namesOf(*app));
                   });
    service.handle("PATCH", R"(/apps/([^/]+)/env)",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (!requireSignIn(service, req, res)) return;
                       AppRecord* app = service.state().app(req.matches[1]);
                       if (app == nullptr)
                           return sendError(res, 404, "not_found", "no such project");
                       // Malformed JSON arrives here as a discarded value, which is no object, and
                       // so ends in the same 400.
                       if (!applyChange(*app, bodyJson(req))) {
                           return sendError(res, 400, "invalid_body",
                                            "send {\"set\": {NAME: VALUE}} or {\"unset\": [NAME]}");
                       }
                       sendJson(res, 200, namesOf(*app));
                   });
}

}  // namespace vesk::local
