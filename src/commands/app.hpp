#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "commands/flags.hpp"

namespace vesk::commands {

// A project as the service describes it.
struct App {
    struct GitSource {
        std::string Repo;
        std::string Branch;
    };
    struct RuntimeInfo {
        std::string State;
        std::string LiveCommit;
    };

    std::string ID;
    std::string Name;
    std::string Subdomain;
    std::optional<GitSource> Git;
    RuntimeInfo Runtime;

    // "https://" + Subdomain, or empty without one.
    std::string url() const;
    // Whether the project deploys from a git repository.
    bool fromGit() const { return Git && !Git->Repo.empty(); }
};

Status readJson(const json::Value& v, App::GitSource& out);
Status readJson(const json::Value& v, App::RuntimeInfo& out);
Status readJson(const json::Value& v, App& out);

// The first 100 projects, in the service's order.
Result<std::vector<App>> listApps(Context& ctx, api::Config& config);
// The first listed project whose ID is `ref`, or whose name equals it under case folding.
Result<App> findApp(Context& ctx, api::Config& config, std::string_view ref);
// The project that `ref` (the --project value) names, or else the folder's link.
Result<App> project(Context& ctx, api::Config& config, std::string ref);

}  // namespace vesk::commands
