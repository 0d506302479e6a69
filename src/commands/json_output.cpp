/*
 * Turns the service's records into ordered JSON objects, whose keys follow the order of the
 * assignments, and writes a finished document as one line. The toJson overloads only build a
 * value, so a caller can nest a record in a larger document or add keys to it before handing the
 * whole to printJson.
 */
#include "commands/json_output.hpp"

namespace vesk::commands {

json::Ordered toJson(const api::App& app) {
    json::Ordered o = json::Ordered::object();
    o["id"] = app.ID;
    o["name"] = app.Name;
    o["subdomain"] = app.Subdomain;
    // The key is written either way, so a reader can count on finding it.
    if (app.Git) {
        json::Ordered git = json::Ordered::object();
        git["repo"] = app.Git->Repo;
        git["branch"] = app.Git->Branch;
        o["git"] = std::move(git);
    } else {
        o["git"] = nullptr;
    }
    json::Ordered runtime = json::Ordered::object();
    runtime["state"] = app.Runtime.State;
    runtime["live_commit"] = app.Runtime.LiveCommit;
    o["runtime"] = std::move(runtime);
    o["url"] = app.url();
    return o;
}

json::Ordered toJson(const Deployment& deployment) {
    json::Ordered o = json::Ordered::object();
    o["id"] = deployment.ID;
    o["state"] = deployment.State;
    o["commit"] = deployment.Commit;
    o["commit_message"] = deployment.CommitMessage;
    o["user_message"] = deployment.UserMessage;
    o["reason"] = deployment.Reason;
    o["created_at"] = deployment.CreatedAt;
    // Tests whether a position is there, not its value: position 0 is written as 0, not as null.
    if (deployment.QueueAhead) {
        o["queue_ahead"] = *deployment.QueueAhead;
    } else {
        o["queue_ahead"] = nullptr;
    }
    return o;
}

json::Ordered toJson(const api::Database& database) {
    json::Ordered o = json::Ordered::object();
    o["id"] = database.ID;
    o["name"] = database.Name;
    o["type"] = database.Type;
    o["version"] = database.Version;
    o["status"] = database.Status;
    return o;
}

void printJson(std::ostream& out, const json::Ordered& document) {
    out << json::writeOutput(document) << '\n';
}

}  // namespace vesk::commands
