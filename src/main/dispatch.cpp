#include "main/dispatch.hpp"

#include <array>
#include <ostream>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "commands/account.hpp"
#include "commands/db.hpp"
#include "commands/env.hpp"
#include "commands/logs.hpp"
#include "commands/projects.hpp"
#include "main/help.hpp"
#include "update/self_update.hpp"
#include "upload/deploy.hpp"
#include "upload/init.hpp"

namespace vesk::entry {

namespace {

using Handler = Status (*)(Context&, const commands::Args&);

struct Command {
    std::string_view word;
    Handler handler;
    // Handlers that take no arguments ignore whatever follows their word.
    bool takesArgs;
};

Status help(Context& ctx, const commands::Args&) {
    ctx.io.out << helpText();
    return {};
}

Status version(Context& ctx, const commands::Args&) {
    ctx.io.out << "vesk " << ctx.run.version << '\n';
    return {};
}

Status login(Context& ctx, const commands::Args& a) { return commands::login(ctx, a); }
Status logout(Context& ctx, const commands::Args&) { return commands::logout(ctx); }
Status whoami(Context& ctx, const commands::Args& a) { return commands::whoami(ctx, a); }
Status projects(Context& ctx, const commands::Args& a) { return commands::projects(ctx, a); }
Status link(Context& ctx, const commands::Args& a) { return commands::link(ctx, a); }
Status unlink(Context& ctx, const commands::Args&) { return commands::unlink(ctx); }
Status status(Context& ctx, const commands::Args& a) { return commands::status(ctx, a); }
Status init(Context& ctx, const commands::Args& a) { return upload::initProject(ctx, a); }
Status deploy(Context& ctx, const commands::Args& a) { return upload::deploy(ctx, a); }
Status logs(Context& ctx, const commands::Args& a) { return commands::logs(ctx, a); }
Status env(Context& ctx, const commands::Args& a) { return commands::env(ctx, a); }
Status db(Context& ctx, const commands::Args& a) { return commands::db(ctx, a); }
Status update(Context& ctx, const commands::Args& a) { return update::update(ctx, a); }

constexpr std::array kCommands{
    Command{"login", login, true},       Command{"logout", logout, false},
    Command{"whoami", whoami, true},     Command{"projects", projects, true},
    Command{"ls", projects, true},       Command{"link", link, true},
    Command{"unlink", unlink, false},    Command{"status", status, true},
    Command{"init", init, true},         Command{"create", init, true},
    Command{"deploy", deploy, true},     Command{"logs", logs, true},
    Command{"env", env, true},           Command{"db", db, true},
    Command{"update", update, true},     Command{"help", help, false},
    Command{"-h", help, false},          Command{"--help", help, false},
    Command{"version", version, false},  Command{"-v", version, false},
    Command{"--version", version, false},
};

}  // namespace

Status run(Context& ctx, const commands::Args& args) {
    if (args.empty()) {
        ctx.io.out << helpText();
        return {};
    }
    ctx.run.command = commandName(args);
    for (const Command& command : kCommands) {
        if (command.word != args[0]) continue;
        commands::Args rest;
        if (command.takesArgs) rest.assign(args.begin() + 1, args.end());
        return command.handler(ctx, rest);
    }
    return fail(format("unknown command %s: run vesk help", quote(args[0]).c_str()));
}

std::string commandName(const commands::Args& args) {
    if (args.empty()) return "";
    const std::string& first = args[0];
    if ((first == "db" || first == "env") && args.size() > 1) {
        const std::string& second = args[1];
        for (std::string_view sub : {"ls", "list", "set", "unset", "sql", "shell"}) {
            if (second == sub) return first + "." + (second == "ls" ? "list" : second);
        }
    }
    if (first == "ls") return "projects";
    if (first == "create") return "init";
    return first;
}

bool skipsNotices(std::string_view first) {
    for (std::string_view word : {"-h", "-v", "help", "--help", "update", "version", "--version"}) {
        if (first == word) return true;
    }
    return false;
}

}  // namespace vesk::entry
