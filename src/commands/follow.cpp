/*
 * Watches a deployment until it ends, and reads the latest one of a project. follow() polls the
 * log endpoint, printing queue positions while the build waits and then the lines that newLines()
 * finds to be new, until the state is final. It then fetches the deployment itself for its
 * outcome. Both of its loops share one PollRetry and one wait, so failed requests and Ctrl-C are
 * treated alike in each.
 */
#include "commands/follow.hpp"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "api/client.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "commands/json_output.hpp"
#include "commands/poll_retry.hpp"

namespace vesk::commands {

namespace {

using namespace std::chrono_literals;

// Limits the polling of the log only; the message in follow() names the same 70 minutes and must
// change with it.
constexpr auto kFollowLimit = 70min;
constexpr auto kPollInterval = 3s;
// What a shell reports for a run that Ctrl-C ended: 128 and the signal's number.
constexpr int kInterruptedStatus = 130;

// What the build-log endpoint answers.
struct LogAnswer {
    std::string State;
    std::vector<std::string> Lines;
    // Set while the build is queued; follow() then leaves Lines alone.
    std::optional<int> QueueAhead;
};

Status readJson(const json::Value& v, LogAnswer& out) {
    if (auto s = json::field(v, "state", out.State); !s) return s;
    if (auto s = json::field(v, "lines", out.Lines); !s) return s;
    return json::field(v, "queue_ahead", out.QueueAhead);
}

// The final states. A state not named here counts as still running, so follow() would keep polling
// on it.
bool finished(std::string_view state) {
    return state == "READY" || state == "FAILED" || state == "CANCELLED";
}

void showQueue(std::ostream& out, int ahead, LogFormat style) {
    if (style == LogFormat::JsonLines) {
        json::Ordered o = json::Ordered::object();
        o["queue_ahead"] = ahead;
        printJson(out, o);
    } else if (ahead == 0) {
        out << "⏳ In the build queue: yours is next.\n";
    } else {
        out << format("⏳ In the build queue: %d ahead of yours.\n", ahead);
    }
}

}  // namespace

bool Deployment::done() const {
    return finished(State);
}

Status readJson(const json::Value& v, Deployment& out) {
    if (auto s = json::field(v, "id", out.ID); !s) return s;
    if (auto s = json::field(v, "state", out.State); !s) return s;
    if (auto s = json::field(v, "commit", out.Commit); !s) return s;
    if (auto s = json::field(v, "commit_message", out.CommitMessage); !s) return s;
    if (auto s = json::field(v, "user_message", out.UserMessage); !s) return s;
    if (auto s = json::field(v, "reason", out.Reason); !s) return s;
    if (auto s = json::field(v, "created_at", out.CreatedAt); !s) return s;
    return json::field(v, "queue_ahead", out.QueueAhead);
}

Result<Deployment> follow(Context& ctx, api::Config& config, const std::string& deploymentID,
                          LogFormat style) {
    // Ctrl-C only stops the watching: the build goes on at the service, and the user is told
    // how to find it again.
    auto calm = ctx.platform.catchInterrupt();
    const std::string path = "/deployments/" + pathSegment(deploymentID);
    const auto deadline = ctx.clock.now() + kFollowLimit;
    PollRetry retry(ctx.clock, config.API,
                    "the build goes on at Orvandi; see how it ends with vesk status or vesk logs "
                    "--build");
    // Every wait ends with a look at Ctrl-C.
    auto wait = [&](std::chrono::milliseconds duration) -> Status {
        ctx.clock.sleep(duration);
        if (!ctx.platform.interrupted()) return {};
        ctx.io.out << "\nStopped following; the build goes on at Orvandi. Watch it with vesk "
                      "status or vesk logs --build.\n"
                   << std::flush;
        return fail(Error::exitCode(kInterruptedStatus));
    };
    // Starts at a value that is no queue position, so the first one received is shown, even 0.
    int shownPosition = -2;
    std::vector<std::string> previous;
    for (;;) {
        // Looked at before each request, retries included, since a failed one comes back here
        // through `continue`.
        if (ctx.clock.now() >= deadline) {
            return fail("stopped following after 70 minutes: run vesk status to see how it ended");
        }
        LogAnswer answer;
        if (auto r = api::call(ctx, config, "GET", path + "/logs", std::nullopt, api::into(answer));
            !r) {
            auto again = retry.after(r.error());
            if (!again) return std::unexpected(again.error());
            if (auto s = wait(*again); !s) return std::unexpected(s.error());
            continue;
        }
        retry.answered();
        if (answer.QueueAhead) {
            // Shown only when it changes, so a build that stays third in line does not print the
            // same sentence every 3 seconds.
            if (*answer.QueueAhead != shownPosition) {
                showQueue(ctx.io.out, *answer.QueueAhead, style);
                shownPosition = *answer.QueueAhead;
            }
        } else {
            // Compared as received, shown without what could drive the terminal.
            for (const std::string& line : newLines(previous, answer.Lines)) {
                printLogLine(ctx.io.out, line, style);
            }
            // Replaced, not appended to: the next answer is compared with this one alone. It must
            // come after the loop above, which still needs the old lines.
            previous = std::move(answer.Lines);
        }
        // Someone watching through a pipe sees each poll's lines as they come.
        ctx.io.out.flush();
        // Tested after printing, so the lines that arrive together with the final state are not
        // lost.
        if (finished(answer.State)) break;
        if (auto s = wait(kPollInterval); !s) return std::unexpected(s.error());
    }
    // The log answer carries just the state, so the commit, messages and reason are read here.
    // This loop has no deadline; it ends with an answer, when the retry gives up, or on Ctrl-C.
    for (;;) {
        Deployment deployment;
        auto r = api::call(ctx, config, "GET", path, std::nullopt, api::into(deployment));
        if (r) return deployment;
        auto again = retry.after(r.error());
        if (!again) return std::unexpected(again.error());
        if (auto s = wait(*again); !s) return std::unexpected(s.error());
    }
}

std::vector<std::string> newLines(const std::vector<std::string>& previous,
                                  const std::vector<std::string>& current) {
    const std::size_t p = previous.size();
    const std::size_t c = current.size();
    // The log only grew: after [a, b], the answer [a, b, c] gives [c]. With nothing shown before,
    // all of it is new.
    if (c >= p && std::equal(previous.begin(), previous.end(), current.begin())) {
        return {current.begin() + static_cast<std::ptrdiff_t>(p), current.end()};
    }
    // A window that slid on: the end of what was shown is the start of what came. The full
    // shorter length is not tried, so an answer that is wholly the old tail counts as new.
    for (std::size_t k = std::min(p, c); k-- > 1;) {
        if (std::equal(previous.end() - static_cast<std::ptrdiff_t>(k), previous.end(),
                       current.begin())) {
            return {current.begin() + static_cast<std::ptrdiff_t>(k), current.end()};
        }
    }
    // No overlap: the window moved past what was shown, or the log is another one, so everything
    // is printed.
    return current;
}

Result<std::optional<Deployment>> latest(Context& ctx, api::Config& config,
                                         const std::string& appID) {
    std::vector<Deployment> deployments;
    auto r = api::call(ctx, config, "GET", "/apps/" + pathSegment(appID) + "/deployments?limit=1",
                       std::nullopt, api::into(deployments));
    if (!r) return std::unexpected(r.error());
    // A project without deployments is a success holding an empty optional, which callers must
    // tell apart from a failed request.
    if (deployments.empty()) return std::optional<Deployment>{};
    return std::optional<Deployment>{std::move(deployments.front())};
}

}  // namespace vesk::commands
