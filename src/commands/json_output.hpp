#pragma once

#include <ostream>

#include "api/apps.hpp"
#include "api/databases.hpp"
#include "base/json.hpp"
#include "commands/follow.hpp"

// What the read commands write with --json: the service's records under its own snake_case keys,
// texts exactly as the service sent them (the writer escapes whatever could drive a terminal).
namespace vesk::commands {

// An App in the order of its fields, git null when the project has none, and its url.
json::Ordered toJson(const api::App& app);
// A Deployment in the order of its fields; queue_ahead is null when the build is not waiting.
json::Ordered toJson(const Deployment& deployment);
json::Ordered toJson(const api::Database& database);

// Writes one document on a line of its own.
void printJson(std::ostream& out, const json::Ordered& document);

}  // namespace vesk::commands
