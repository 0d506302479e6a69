/*
 * Carries variables from a folder's .env file, and values typed by the user, to an app's settings
 * at the service. `folderDotenv` supplies the file's part, which the caller passes to `askEnv`.
 * There the accepted and typed values gather in one map, sent in a single request at the end, so
 * an early return saves nothing.
 */
#include "create/dotenv.hpp"

#include <ostream>

#include "api/client.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "create/prompts.hpp"

namespace vesk::create {

Variables folderDotenv(Context& ctx, const std::filesystem::path& root) {
    auto file = readDotenv(root / u8".env");
    if (file) return std::move(*file);
    // Only the size is reported; a missing or otherwise unreadable file gives an empty map
    // silently.
    if (file.error().is(ErrorKind::TooLarge)) {
        ctx.io.out << format(
            "This folder's .env file is larger than %zu KiB, more than vesk reads: its variables "
            "are not offered to the new project (add them with vesk env set KEY).\n",
            kDotenvLimit / 1024);
    }
    return {};
}

Status askEnv(Context& ctx, api::Config& config, Variables dotenv, const Analysis& analysis,
              const api::App& app) {
    Variables set;
    if (!dotenv.empty()) {
        ctx.io.out << format(
            "\nThis folder has a .env file with %zu variable(s). It is not uploaded with your "
            "code.\n",
            dotenv.size());
        // The default is no, so without a console the file's values are never sent.
        auto add = yes(ctx, "Add its variables to the project?", false);
        if (!add) return std::unexpected(add.error());
        if (*add) {
            set = std::move(dotenv);
        } else if (!interactive(ctx)) {
            ctx.io.out << "Not added (--yes): add them with vesk env set KEY, or run vesk deploy "
                          "in a terminal.\n";
        }
    }

    for (const auto& needed : analysis.Settings.Needed) {
        // A key accepted from the .env is not asked again. If the user declined the file, `set` is
        // still empty and its keys are asked for like the others.
        if (set.contains(needed.Key) || !interactive(ctx)) continue;
        Result<std::string> value;
        {
            // These are secrets (keys, passwords): keep them off the screen.
            auto quiet = ctx.platform.echoOff();
            // `value` is declared outside the block so that it outlives `quiet`, which lasts for
            // this one question.
            value = ask(ctx,
                        format("%s (%s; Enter to skip)", printable(needed.Key).c_str(),
                               printable(needed.Hint).c_str()),
                        "");
        }
        // Ended input sends nothing, not even the values typed before.
        if (!value) return std::unexpected(value.error());
        // A skipped setting is left out of the request rather than sent as an empty value.
        if (!value->empty()) set[needed.Key] = std::move(*value);
    }

    if (set.empty()) return {};
    json::Ordered body = json::Ordered::object();
    body["set"] = json::object(set);
    auto sent = api::call(ctx, config, "PATCH", "/apps/" + pathSegment(app.ID) + "/env", body);
    if (!sent) {
        return fail(
            Error::wrap(format("the variables were not saved: %s (set them with vesk env set)",
                               sent.error().text().c_str()),
                        sent.error()));
    }
    ctx.io.out << format("Saved %zu variable(s).\n", set.size());
    return {};
}

}  // namespace vesk::create
