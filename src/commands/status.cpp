/*
 * Shows one project and its latest deployment, as indented text or as one JSON document. After
 * sign-in, status resolves the project and then splits: printStatusJson fetches the deployment
 * before it writes anything, while the text path prints the project's lines first and asks for the
 * deployment afterwards. When that request fails, the text reader has therefore already seen the
 * project, and the JSON reader gets no document.
 */
#include "commands/status.hpp"

#include <ostream>

#include "api/client.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "commands/follow.hpp"
#include "commands/json_output.hpp"
#include "commands/project.hpp"
#include "commands/projects.hpp"

namespace vesk::commands {

std::string_view shortCommit(std::string_view commit) {
    // The result points into the caller's characters and must not outlive them. substr cuts the
    // count to what is there, so a short or empty commit is fine.
    return commit.substr(0, 7);
}

namespace {

// Both records at once, or nothing: a document is written only when it is whole.
Status printStatusJson(Context& ctx, api::Config& config, const api::App& app) {
    auto last = latest(ctx, config, app.ID);
    if (!last) return std::unexpected(last.error());
    json::Ordered o = json::Ordered::object();
    o["app"] = toJson(app);
    // last holds two layers: the request's outcome, checked above, and an optional that is empty
    // when the project has no deployment.
    if (*last) {
        o["latest_deployment"] = toJson(**last);
    } else {
        o["latest_deployment"] = nullptr;
    }
    printJson(ctx.io.out, o);
    return {};
}

// Where a waiting build stands, as the JSON's queue_ahead tells it; nothing once it has started.
std::string queueLine(const Deployment& d) {
    // A position still present on an ended deployment is ignored.
    if (!d.QueueAhead || d.done()) return "";
    // The number counts the builds ahead: 0 prints "next in the build queue", 2 prints "2 ahead of
    // it".
    if (*d.QueueAhead <= 0) return "  " + printable(d.State) + ", next in the build queue\n";
    return format("  %s, %d ahead of it in the build queue\n", printable(d.State).c_str(),
                  *d.QueueAhead);
}

// The id vesk deploy --detach printed, so a script or a person can tell which build this is.
std::string idLine(const Deployment& d) {
    if (d.ID.empty()) return "";
    return "  deployment id: " + printable(d.ID) + '\n';
}

}  // namespace

Status status(Context& ctx, const CommandLine& args) {
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    auto resolved = project(ctx, *config, args.value("--project"));
    if (!resolved) return std::unexpected(resolved.error());
    const api::App& app = *resolved;
    if (args.has("--json")) return printStatusJson(ctx, *config, app);

    const std::string state =
        app.Runtime.State.empty() ? "not deployed yet" : printable(app.Runtime.State);
    ctx.io.out << printable(app.Name) << "  " << state << '\n';
    if (const std::string url = app.url(); !url.empty())
        ctx.io.out << "  " << printable(url) << '\n';
    if (app.fromGit()) {
        const std::string branch =
            app.Git->Branch.empty() ? "default branch" : printable(app.Git->Branch);
        ctx.io.out << "  from " << printable(app.Git->Repo) << " (" << branch << ")\n";
    }

    auto last = latest(ctx, *config, app.ID);
    if (!last) return std::unexpected(last.error());
    // Having no deployment is a normal state, so the command succeeds with the project's lines
    // alone.
    if (!*last) return {};
    const Deployment& d = **last;
    ctx.io.out << "  latest deployment: " << printable(d.State) << ' '
               << printable(shortCommit(d.Commit)) << ' ' << printable(d.CommitMessage) << '\n';
    if (d.State == "FAILED") {
        // The message meant for the user wins over the reason; when both are empty no line is
        // printed.
        const std::string& why = d.UserMessage.empty() ? d.Reason : d.UserMessage;
        if (!why.empty()) ctx.io.out << "  " << printable(why) << '\n';
    }
    // Each helper returns either a whole line with its line end or an empty string, so they can be
    // joined without leaving blank lines.
    ctx.io.out << queueLine(d) << idLine(d);
    return {};
}

}  // namespace vesk::commands
