#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"

namespace vesk::api {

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
Result<std::vector<App>> listApps(Context& ctx, Config& config);
// The first listed project whose ID is `ref`, or whose name equals it under case folding.
Result<App> findApp(Context& ctx, Config& config, std::string_view ref);

}  // namespace vesk::api
