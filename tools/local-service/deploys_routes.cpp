#include <algorithm>

#include <httplib.h>

#include "routes.hpp"

namespace vesk::local {

namespace {

// One step of the simulated build, taken on each poll of its log: first the queue drains one
// place at a time (down to "next", 0), then the planned lines come (a few at a time, or all at once), and once
// they are all out the build ends in its final state.
void advance(State& state, DeploymentRecord& d) {
    if (d.state == "READY" || d.state == "FAILED" || d.state == "CANCELLED") return;
    if (d.queueAhead) {
        if (*d.queueAhead > 0) {
            --*d.queueAhead;
        } else {
            d.queueAhead.reset();
        }
        return;
    }
    d.state = "BUILDING";
    const std::size_t n = d.linesPerPoll == 0 ? d.plan.size() : std::min(d.linesPerPoll, d.plan.size());
    d.lines.insert(d.lines.end(), d.plan.begin(), d.plan.begin() + static_cast<std::ptrdiff_t>(n));
    d.plan.erase(d.plan.begin(), d.plan.begin() + static_cast<std::ptrdiff_t>(n));
    if (!d.plan.empty()) return;
    d.state = d.finalState;
    if (d.state != "READY") return;
    if (AppRecord* app = state.app(d.appId)) {
        app->runtimeState = "RUNNING";
        app->liveCommit = d.commit;
    }
}

}  // namespace

nlohmann::json deploymentJson(const DeploymentRecord& d) {
    nlohmann::json out = {
        {"id", d.id},
        {"state", d.state},
        {"commit", d.commit},
        {"commit_message", d.commitMessage},
        {"user_message", d.userMessage},
        {"reason", d.reason},
        {"created_at", d.createdAt},
    };
    if (d.queueAhead) out["queue_ahead"] = *d.queueAhead;
    return out;
}

void installDeployRoutes(Service& service) {
    service.handle("GET", R"(/deployments/([^/]+))",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (!requireSignIn(service, req, res)) return;
                       const DeploymentRecord* d = service.state().deployment(req.matches[1]);
                       if (d == nullptr)
                           return sendError(res, 404, "not_found", "no such deployment");
                       sendJson(res, 200, {{"data", deploymentJson(*d)}});
                   });

    service.handle("GET", R"(/deployments/([^/]+)/logs)",
                   [&service](const httplib::Request& req, httplib::Response& res) {
                       if (!requireSignIn(service, req, res)) return;
                       DeploymentRecord* d = service.state().deployment(req.matches[1]);
                       if (d == nullptr)
                           return sendError(res, 404, "not_found", "no such deployment");
                       // The answer shows the position before this poll's step, so every place is
                       // seen once.
                       nlohmann::json answer = {{"state", d->state}, {"lines", d->lines}};
                       if (d->queueAhead) {
                           answer["queue_ahead"] = *d->queueAhead;
                           advance(service.state(), *d);
                       } else {
                           advance(service.state(), *d);
                           answer = {{"state", d->state}, {"lines", d->lines}};
                       }
                       sendJson(res, 200, {{"data", answer}});
                   });
}

}  // namespace vesk::local
