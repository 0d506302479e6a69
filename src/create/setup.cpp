#include "create/setup.hpp"

#include <map>
#include <ostream>

#include "api/client.hpp"
#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "base/unicode.hpp"
#include "create/analysis.hpp"
#include "create/database_question.hpp"
#include "create/dotenv.hpp"
#include "create/link_file.hpp"
#include "create/pending_setup.hpp"
#include "create/prompts.hpp"

namespace vesk::create {

namespace {

constexpr std::size_t kNameLimit = 63;
// Bytes of secure randomness behind each value the program generates for a new project.
constexpr std::size_t kGeneratedBytes = 32;

std::string trimDashes(std::string_view text) {
    while (text.starts_with('-')) text.remove_prefix(1);
    while (text.ends_with('-')) text.remove_suffix(1);
    return std::string(text);
}

// The folder's own name, also for a root written with a trailing separator.
std::string folderName(const std::filesystem::path& root) {
    std::filesystem::path p = root;
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return pathText(p.filename());
}

// "Next.js (App Router)", or the kind when no stack is named; empty when nothing was told.
std::string description(const Analysis& a) {
    std::string text = a.Stack.Name.empty() ? a.Kind : a.Stack.Name;
    if (!a.Stack.Detail.empty()) text += " (" + a.Stack.Detail + ")";
    return text;
}

Result<json::Ordered> creationRequest(Context& ctx, const Analysis& a, const std::string& name) {
    json::Ordered body = json::Ordered::object();
    body["name"] = name;
    body["subdomain"] = name;
    if (!a.Kind.empty()) body["kind"] = a.Kind;
    if (!a.Stack.Slug.empty()) body["stack"] = a.Stack.Slug;
    if (!a.RootDir.empty() || !a.Entry.empty()) {
        json::Ordered build = json::Ordered::object();
        if (!a.RootDir.empty()) build["root_dir"] = a.RootDir;
        if (!a.Entry.empty()) build["index"] = a.Entry;
        body["build"] = std::move(build);
    }
    if (!a.Settings.Generate.empty()) {
        std::map<std::string, std::string> env;
        for (const auto& g : a.Settings.Generate) {
            auto value = randomHex(ctx.platform, kGeneratedBytes);
            if (!value) return std::unexpected(value.error());
            env[g.Key] = std::move(*value);
        }
        body["env"] = json::object(env);
    }
    return body;
}

// What the service makes of the folder, confirmed by the user; an empty analysis when nothing
// usable was told.
Result<Analysis> settleAnalysis(Context& ctx, api::Config& config,
                                const std::filesystem::path& root, const scan::FileList& files) {
    ctx.io.out << "Looking at your project…\n";
    Analysis analysis;
    if (auto told = detect(ctx, config, root, files)) {
        analysis = std::move(*told);
    } else if (int status = told.error().status(); status != 422 && status != 404) {
        return std::unexpected(told.error());
    }
    if (!analysis.Kind.empty() || !analysis.Stack.Name.empty()) {
        ctx.io.out << "Detected: " << printable(description(analysis)) << '\n';
        auto right = yes(ctx, "Is that right?", true);
        if (!right) return std::unexpected(right.error());
        if (!*right) analysis = Analysis{};
    } else {
        ctx.io.out << "We couldn't tell what this project is.\n";
        analysis = Analysis{};
    }
    if (analysis.Kind.empty() && analysis.Stack.Name.empty()) {
        std::vector<std::string> labels;
        for (const auto& s : stacks) labels.emplace_back(s.label);
        auto chosen = choose(ctx, "What is it?", labels, 0);
        if (!chosen) return std::unexpected(chosen.error());
        analysis.Kind = stacks[*chosen].slug;
    }
    return analysis;
}

// Asks for a name until the service accepts one, and creates the project under it. A question
// put again meets a person or stops: at the end of the input there is nobody to pick another
// name, and a name just refused is not sent again.
Result<api::App> create(Context& ctx, api::Config& config, const Analysis& analysis,
                        std::string fallback) {
    constexpr std::string_view kPrompt = "Project name (its address: <name>.apps…)";
    std::string refused;
    std::string refusal;
    for (bool again = false;; again = true) {
        auto typed = ask(ctx, kPrompt, fallback);
        if (!typed) return std::unexpected(typed.error());
        // Asked again after the input has ended (a script's /dev/null), the default would be
        // refused again and again.
        if (again && ctx.io.in.eof()) {
            ctx.io.out << '\n';
            return std::unexpected(noAnswer());
        }
        std::string name = slug(*typed);
        if (!namePattern(name)) {
            ctx.io.out << "  1-63 letters a-z, digits and dashes.\n";
            if (!interactive(ctx)) return fail(quote(name) + " can't be a project name");
            fallback = name;
            continue;
        }
        if (!refused.empty() && name == refused) {
            ctx.io.out << "  " << refusal << '\n';
            continue;
        }
        // Generated values are made anew for every attempt, so a refused one never reappears.
        auto body = creationRequest(ctx, analysis, name);
        if (!body) return std::unexpected(body.error());
        api::App app;
        auto sent = api::call(ctx, config, "POST", "/apps", *body, api::into(app));
        if (sent) return app;
        if (sent.error().status() == 409 && interactive(ctx)) {
            refused = name;
            refusal = sent.error().apiError()->text();
            ctx.io.out << "  " << refusal << '\n';
            fallback = name;
            continue;
        }
        return std::unexpected(sent.error());
    }
}

// The error of a step, telling also what is already made and how the rest is done.
Error unfinished(const Error& e, const api::App& app, std::string_view again) {
    return Error::wrap(
        format("%s; %s is created and this folder linked to it: run %s to finish "
               "its setup",
               e.text().c_str(), printable(app.Name).c_str(), std::string(again).c_str()),
        e);
}

// The setup's steps after the link, each crossed off the record once done; the first that
// fails, with what is made, ends them.
std::optional<Error> runSteps(Context& ctx, api::Config& config, const std::filesystem::path& root,
                              const api::App& app, PendingSetup& pending, Variables dotenv,
                              std::string_view again) {
    if (pending.env) {
        if (auto s = askEnv(ctx, config, std::move(dotenv), pending.analysis, app); !s)
            return unfinished(s.error(), app, again);
        pending.env = false;
        (void)writePendingSetup(root, pending);
    }
    if (pending.database) {
        if (auto d = askDatabase(ctx, config, pending.analysis, app); !d)
            return unfinished(d.error(), app, again);
        pending.database = false;
        (void)writePendingSetup(root, pending);
    }
    return std::nullopt;
}

}  // namespace

bool namePattern(std::string_view name) {
    auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (name.empty() || name.size() > 63 || !allowed(name.front()) || !allowed(name.back()))
        return false;
    for (char c : name) {
        if (!allowed(c) && c != '-') return false;
    }
    return true;
}

std::string slug(std::string_view text) {
    std::string lower = toLower(text);
    std::string out;
    bool inRun = false;
    for (char c : lower) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '-';
            inRun = true;
        }
    }
    out = trimDashes(out);
    if (out.size() > kNameLimit) {
        out.resize(kNameLimit);
        while (out.ends_with('-')) out.pop_back();
    }
    return out;
}

Result<Created> setup(Context& ctx, api::Config& config, const std::filesystem::path& root,
                      const scan::FileList& files, std::string_view again) {
    // Read first: a .env that cannot be imported is told before anything is created.
    Variables dotenv = folderDotenv(ctx, root);
    auto analysis = settleAnalysis(ctx, config, root, files);
    if (!analysis) return std::unexpected(analysis.error());
    if (analysis->Run && analysis->Run->Idle) {
        return fail(
            "this folder's Dockerfile only keeps the container alive (nothing starts): give it a "
            "CMD that runs your app");
    }
    auto app = create(ctx, config, *analysis, slug(folderName(root)));
    if (!app) return std::unexpected(app.error());
    PendingSetup pending;
    pending.ID = app->ID;
    pending.Name = app->Name;
    pending.analysis.Settings.Needed = analysis->Settings.Needed;
    pending.analysis.Database = analysis->Database;
    // Recorded before the link: a run killed between the two leaves a record no link names,
    // which a later vesk link takes up; the other way round the questions would be lost. Not
    // being able to record it costs only the taking up, so it stops nothing.
    (void)writePendingSetup(root, pending);
    if (auto linked = writeLink(root, {app->ID, app->Name}); !linked) {
        const Error& e = linked.error();
        return fail(Error::wrap(
            format("%s; %s was created but not linked to this folder: run vesk link %s",
                   e.text().c_str(), printable(app->Name).c_str(), printable(app->Name).c_str()),
            e));
    }
    ctx.io.out << "Created " << printable(app->Name) << ": " << printable(app->url()) << '\n';
    return Created{*app, runSteps(ctx, config, root, *app, pending, std::move(dotenv), again)};
}

Status finishSetup(Context& ctx, api::Config& config, const std::filesystem::path& root,
                   const api::App& app, PendingSetup pending, std::string_view again) {
    ctx.io.out << "\nFinishing the setup of " << printable(pending.Name) << ": "
               << stepsLeft(pending) << ".\n";
    Variables dotenv = pending.env ? folderDotenv(ctx, root) : Variables{};
    if (auto failed = runSteps(ctx, config, root, app, pending, std::move(dotenv), again))
        return fail(std::move(*failed));
    return {};
}

std::string unfinishedLine(const PendingSetup& pending) {
    return "The setup of " + printable(pending.Name) + " was cut short before " +
           stepsLeft(pending) + ": run vesk deploy in a terminal to finish it.\n";
}

}  // namespace vesk::create
