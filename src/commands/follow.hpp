#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "commands/log_line.hpp"

namespace vesk::commands {

// One deployment as the service describes it.
struct Deployment {
    std::string ID;
    std::string State;
    std::string Commit;
    std::string CommitMessage;
    std::string UserMessage;
    std::string Reason;
    std::string CreatedAt;
    std::optional<int> QueueAhead;

    // Whether the deployment has ended: READY, FAILED or CANCELLED.
    bool done() const;
};

Status readJson(const json::Value& v, Deployment& out);

// Prints a deployment's queue positions and new build-log lines until it has ended; returns
// its final record. As JSON lines, a position is {"queue_ahead": N} and a line {"line": "..."}.
// Ctrl-C stops the following with a word on how to watch the build, and an exitCode of 130. A
// poll that meets an outage is tried again for up to a minute (PollRetry).
Result<Deployment> follow(Context& ctx, api::Config& config, const std::string& deploymentID,
                          LogFormat style = LogFormat::Text);

// The project's most recent deployment, or none.
Result<std::optional<Deployment>> latest(Context& ctx, api::Config& config,
                                         const std::string& appID);

// The tail of `current` that `previous` did not already show.
std::vector<std::string> newLines(const std::vector<std::string>& previous,
                                  const std::vector<std::string>& current);

}  // namespace vesk::commands
