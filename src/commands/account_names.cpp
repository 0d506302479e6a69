#include "commands/account_names.hpp"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "api/apps.hpp"
#include "api/client.hpp"
#include "api/config.hpp"
#include "api/databases.hpp"
#include "api/http_client.hpp"
#include "api/token_refresh.hpp"
#include "base/escape.hpp"
#include "base/quote.hpp"
#include "base/unicode.hpp"
#include "create/link_file.hpp"

namespace vesk::commands {

namespace {

using std::chrono::milliseconds;

// All the waiting a Tab may cost: with the start of the process and of the shell's function,
// the answer comes within a second.
constexpr milliseconds kBudget{600};

struct EnvNames {
    std::vector<std::string> Names;
};

Status readJson(const json::Value& v, EnvNames& out) {
    return json::field(v, "names", out.Names);
}

struct DatabaseList {
    std::vector<api::Database> databases;
};

Status readJson(const json::Value& v, DatabaseList& out) {
    return json::field(v, "databases", out.databases);
}

// Requests with the session's token as it is, each within what is left of the budget.
class Asker {
  public:
    Asker(Context& ctx, api::Config config)
        : ctx_(ctx), config_(std::move(config)), deadline_(ctx.clock.now() + kBudget) {}

    template <class T>
    std::optional<T> get(const std::string& path) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - ctx_.clock.now());
        if (left < milliseconds(1)) return std::nullopt;
        ctx_.http.setTimeout(left);
        T out;
        auto sent =
            api::send(ctx_, config_, "GET", path, std::nullopt, api::into(out), config_.Access);
        if (!sent) return std::nullopt;
        return out;
    }

  private:
    Context& ctx_;
    api::Config config_;
    std::chrono::system_clock::time_point deadline_;
};

// One line: the name, a tab, the description; neither may carry what would break the line.
void line(Context& ctx, std::string_view name, std::string_view about) {
    const std::string shown = printable(name);
    if (shown.empty() || shown.find('\t') != std::string::npos) return;
    std::string words = printable(about);
    for (char& c : words) {
        if (c == '\t') c = ' ';
    }
    ctx.io.out << shown << '\t' << words << '\n';
}

void projects(Context& ctx, Asker& asker) {
    auto apps = asker.get<std::vector<api::App>>("/apps?limit=100");
    if (!apps) return;
    for (const api::App& app : *apps) {
        line(ctx, app.Name, app.Runtime.State.empty() ? "new" : app.Runtime.State);
    }
}

void databases(Context& ctx, Asker& asker) {
    auto list = asker.get<DatabaseList>("/databases?limit=100");
    if (!list) return;
    for (const api::Database& db : list->databases) {
        line(ctx, db.Name, db.Type + (db.Version.empty() ? "" : " " + db.Version));
    }
}

void variables(Context& ctx, Asker& asker, const std::string& ref) {
    std::string id;
    if (ref.empty()) {
        id = create::linkedApp(ctx).ID;
    } else {
        // The list tells names and ids apart in one request.
        auto apps = asker.get<std::vector<api::App>>("/apps?limit=100");
        if (!apps) return;
        for (const api::App& app : *apps) {
            if (app.ID == ref || equalFold(app.Name, ref)) {
                id = app.ID;
                break;
            }
        }
    }
    if (id.empty()) return;
    auto names = asker.get<EnvNames>("/apps/" + pathSegment(id) + "/env");
    if (!names) return;
    for (const std::string& name : names->Names) line(ctx, name, "");
}

}  // namespace

Status accountNames(Context& ctx, const CommandLine& args) {
    const Args words = operands(args.words());
    if (words.empty()) return {};
    auto config = api::loadConfig(ctx);
    if (!config || config->Access.empty()) return {};
    // A token that has run out would need a renewal, which a Tab must never set off.
    if (api::expiresSoon(config->Access, ctx.clock.now() - std::chrono::minutes(1))) return {};
    Asker asker(ctx, std::move(*config));
    if (words[0] == "projects") projects(ctx, asker);
    if (words[0] == "databases") databases(ctx, asker);
    if (words[0] == "variables") variables(ctx, asker, args.value("--project"));
    return {};
}

}  // namespace vesk::commands
