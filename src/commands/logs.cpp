#include "commands/logs.hpp"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/config.hpp"
#include "base/escape.hpp"
#include "base/json.hpp"
#include "base/quote.hpp"
#include "commands/follow.hpp"
#include "commands/json_output.hpp"
#include "commands/log_line.hpp"
#include "commands/poll_retry.hpp"
#include "commands/project.hpp"

namespace vesk::commands {

namespace {

constexpr std::chrono::milliseconds kPollInterval{3000};

struct RuntimeLog {
    std::string Logs;
};

Status readJson(const json::Value& v, RuntimeLog& out) {
    return json::field(v, "logs", out.Logs);
}

struct BuildLog {
    std::vector<std::string> Lines;
};

Status readJson(const json::Value& v, BuildLog& out) {
    return json::field(v, "lines", out.Lines);
}

// The log text as lines: trailing line ends dropped, so "a\nb\n" is two lines and "\n" one empty
// line; only an empty text has none.
std::vector<std::string> splitLog(std::string text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Prints the app's recent output; when following, polls until a request fails for good.
Status runtimeLog(Context& ctx, api::Config& config, const api::App& app, bool following,
                  LogFormat style) {
    const std::string path = "/apps/" + pathSegment(app.ID) + "/logs?tail=200";
    PollRetry retry(ctx.clock, config.API,
                    "the app goes on at Orvandi; follow its log again with vesk logs -f");
    std::vector<std::string> previous;
    for (;;) {
        RuntimeLog answer;
        if (auto r = api::call(ctx, config, "GET", path, std::nullopt, api::into(answer)); !r) {
            if (!following) return std::unexpected(r.error());
            auto again = retry.after(r.error());
            if (!again) return std::unexpected(again.error());
            ctx.clock.sleep(*again);
            continue;
        }
        retry.answered();
        std::vector<std::string> current = splitLog(std::move(answer.Logs));
        for (const auto& line : newLines(previous, current)) printLogLine(ctx.io.out, line, style);
        // Whoever reads a followed log, a person or a pipe, wants each poll's lines at once.
        ctx.io.out.flush();
        if (!following) return {};
        previous = std::move(current);
        ctx.clock.sleep(kPollInterval);
    }
}

// As JSON lines, a build log ends with the deployment's record, {"deployment": {...}}, which
// says how it ended; the text log says nothing of its own.
void printDeploymentJson(Context& ctx, const Deployment& d) {
    json::Ordered o = json::Ordered::object();
    o["deployment"] = toJson(d);
    printJson(ctx.io.out, o);
}

// Prints the latest deployment's build log: once when the build has ended, else as it grows.
Status buildLog(Context& ctx, api::Config& config, const api::App& app, bool following,
                LogFormat style) {
    auto deployment = latest(ctx, config, app.ID);
    if (!deployment) return std::unexpected(deployment.error());
    if (!*deployment) return fail("this project has no deployment yet");
    const Deployment& d = **deployment;
    if (following || !d.done()) {
        auto followed = follow(ctx, config, d.ID, style);
        if (!followed) return std::unexpected(followed.error());
        if (style == LogFormat::JsonLines) printDeploymentJson(ctx, *followed);
        return {};
    }
    BuildLog answer;
    if (auto r = api::call(ctx, config, "GET", "/deployments/" + pathSegment(d.ID) + "/logs",
                           std::nullopt, api::into(answer));
        !r) {
        return std::unexpected(r.error());
    }
    if (style == LogFormat::JsonLines) {
        for (const std::string& line : answer.Lines) printLogLine(ctx.io.out, line, style);
        printDeploymentJson(ctx, d);
        return {};
    }
    std::string block;
    for (std::size_t i = 0; i < answer.Lines.size(); ++i) {
        if (i > 0) block += '\n';
        block += answer.Lines[i];
    }
    ctx.io.out << printable(block) << '\n';
    return {};
}

}  // namespace

Status logs(Context& ctx, const CommandLine& args) {
    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    const bool following = args.has("--follow");
    const LogFormat style = args.has("--json") ? LogFormat::JsonLines : LogFormat::Text;
    auto resolved = project(ctx, *config, args.value("--project"));
    if (!resolved) return std::unexpected(resolved.error());
    const api::App& app = *resolved;
    if (args.has("--build")) return buildLog(ctx, *config, app, following, style);
    return runtimeLog(ctx, *config, app, following, style);
}

}  // namespace vesk::commands
