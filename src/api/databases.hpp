#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"

namespace vesk::api {

// One database of the account.
struct Database {
    std::string ID;
    std::string Name;
    std::string Type;
    std::string Version;
    std::string Status;
};

Status readJson(const json::Value& v, Database& out);

// The account's first 100 databases, in the service's order.
Result<std::vector<Database>> listDatabases(Context& ctx, Config& config);
// The first listed database whose ID is `ref`, or whose name equals it under case folding.
Result<Database> findDatabase(Context& ctx, Config& config, std::string_view ref);

}  // namespace vesk::api
