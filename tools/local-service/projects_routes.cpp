/*
 * Answers the read-only questions about projects: the list, one project, and one project's
 * deployments. Each handler checks the sign-in first, then reads the shared state under the
 * service's lock, so the pointers and references it takes stay good while the answer is built.
 * appJson and deploymentJson give records the same shape wherever they appear.
 */
#include <algorithm>
#include <cstdlib>

#include <httplib.h>

#include "routes.hpp"

namespace vesk::local {

nlohmann::json appJson(const AppRecord& app) {
    nlohmann::json git = nullptr;
    // Without a repository "git" is still present, as null.
    if (!app.gitRepo.empty()) git = {{"repo", app.gitRepo}, {"branch", app.gitBranch}};
    return {
        {"id", app.id},
        {"name", app.name},
        {"subdomain", app.subdomain},
        {"git", git},
        {"runtime", {{"state", app.runtimeState}, {"live_commit", app.liveCommit}}},
    };
}

namespace {

// The `limit` query value, or `fallback` when it is missing or not a positive number.
std::size_t limitOf(const httplib::Request& req, std::size_t fallback) {
    if (!req.has_param("limit")) return fallback;
    // std::atol gives 0 for text such as "abc", which together with 0 and negative numbers selects
    // the fallback; "5x" counts as 5.
    long value = std::atol(req.get_param_value("limit").c_str());
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

}  // namespace

void installProjectRoutes(Service& service) {
    service.handle("GET", "/apps", [&service](const httplib::Request& req, httplib::Response& res) {
        if (!requireSignIn(service, req, res)) return;
        const auto& apps = service.state().apps;
        nlohmann::json list = nlohmann::json::array();
        // The smaller of the two keeps the index in range when the limit exceeds the number of
        // projects.
        const std::size_t n = std::min(apps.size(), limitOf(req, 20));
        for (std::size_t i = 0; i < n; ++i) list.push_back(appJson(apps[i]));
        sendJson(res, 200, {{"data", list}});
    });

    // The path arrives decoded, so an id holds whatever its escapes stood for.
    service.handle("GET", R"(/apps/([^/]+))",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (!requireSignIn(service, req, res)) return;
                       const AppRecord* app = service.state().app(req.matches[1]);
                       if (app == nullptr)
                           return sendError(res, 404, "not_found", "no such project");
                       sendJson(res, 200, {{"data", appJson(*app)}});
                   });

    // Patterns must match the whole path and [^/]+ stops at a slash, so this route and the one
    // above never compete.
    service.handle("GET", R"(/apps/([^/]+)/deployments)",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (!requireSignIn(service, req, res)) return;
                       const std::string id = req.matches[1];
                       // An unknown project is a 404, while a known one without deployments gets
                       // an empty list.
                       if (service.state().app(id) == nullptr)
                           return sendError(res, 404, "not_found", "no such project");
                       const auto& all = service.state().deployments;
                       nlohmann::json list = nlohmann::json::array();
                       const std::size_t limit = limitOf(req, 20);
                       // Newest first: deployments are kept in the order they were made.
                       for (auto it = all.rbegin(); it != all.rend() && list.size() < limit; ++it) {
                           // The limit counts matches, not records passed over: with limit=2 and
                           // deployments of A, B, A, A from the newest, both answers belong to A.
                           if (it->appId == id) list.push_back(deploymentJson(*it));
                       }
                       sendJson(res, 200, {{"data", list}});
                   });
}

}  // namespace vesk::local
