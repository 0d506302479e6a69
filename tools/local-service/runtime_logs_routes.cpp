#include <charconv>
#include <string>

#include <httplib.h>

#include "routes.hpp"

namespace vesk::local {

namespace {

constexpr int kDefaultTail = 200;
constexpr int kMaxTail = 1000;

// A running app writes a little while someone watches: one or two numbered lines per poll, so a
// follower sees the log grow.
void appendOutput(AppRecord& app) {
    static const char* const paths[] = {"/", "/about", "/api/items", "/favicon.ico"};
    if (app.runtimeLog.empty()) app.runtimeLog.push_back("Listening on port 8080");
    std::size_t n = app.runtimeLog.size();
    app.runtimeLog.push_back("GET " + std::string(paths[n % 4]) + " 200 #" + std::to_string(n));
    if (n % 3 == 0) app.runtimeLog.push_back("cache refreshed #" + std::to_string(n + 1));
}

// The tail parameter, or 0 when it is not a whole number from 1 to kMaxTail.
int tailOf(const httplib::Request& req) {
    if (!req.has_param("tail")) return kDefaultTail;
    std::string text = req.get_param_value("tail");
    int tail = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), tail);
    if (ec != std::errc() || end != text.data() + text.size() || tail < 1 || tail > kMaxTail)
        return 0;
    return tail;
}

}  // namespace

void installRuntimeLogRoutes(Service& service) {
    service.handle("GET", R"(/apps/([^/]+)/logs)",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (!requireSignIn(service, req, res)) return;
                       AppRecord* app = service.state().app(req.matches[1]);
                       if (app == nullptr)
                           return sendError(res, 404, "not_found", "no such project");
                       int tail = tailOf(req);
                       if (tail == 0)
                           return sendError(res, 400, "invalid_tail",
                                            "tail must be a number from 1 to 1000");
                       // An app that has never gone live has no output.
                       if (!app->runtimeState.empty()) appendOutput(*app);
                       std::size_t from = app->runtimeLog.size() > static_cast<std::size_t>(tail)
                                              ? app->runtimeLog.size() - tail
                                              : 0;
                       std::string text;
                       for (std::size_t i = from; i < app->runtimeLog.size(); ++i)
                           text += app->runtimeLog[i] + "\n";
                       sendJson(res, 200, {{"logs", text}});
                   });
}

}  // namespace vesk::local
