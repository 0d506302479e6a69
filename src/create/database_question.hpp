#pragma once

#include <array>
#include <string>
#include <string_view>

#include "api/apps.hpp"
#include "api/config.hpp"
#include "api/databases.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "create/analysis.hpp"

// The last question of a project's creation: a new database, one the user has, or none.
namespace vesk::create {

struct Engine {
    std::string_view name;   // as the analysis names it
    std::string_view type;   // as the creation request sends it
    std::string_view label;  // as the user sees it
};

// The engines offered for a new database, in the order shown.
inline constexpr std::array<Engine, 4> engines{{
    {"postgresql", "postgres", "PostgreSQL"},
    {"mysql", "mysql", "MySQL"},
    {"mongodb", "mongodb", "MongoDB"},
    {"redis", "redis", "Redis"},
}};

// The name of a project's new database: the project's name and "-db", cut to 40 bytes.
std::string databaseName(std::string_view project);

// Asks whether `app` needs a database, creates or picks it, and links it. The default is a new
// database when the analysis found one in the code, no database otherwise.
Status askDatabase(Context& ctx, api::Config& config, const Analysis& analysis,
                   const api::App& app);

// Links `database` to `app`; the service then adds its connection settings to the app.
Status linkDB(Context& ctx, api::Config& config, const api::App& app,
              const api::Database& database);

}  // namespace vesk::create
