#include "upload/deploy.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>

#include "api/apps.hpp"
#include "api/client.hpp"
#include "archive/archive.hpp"
#include "archive/gzip_writer.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "base/terminal.hpp"
#include "commands/follow.hpp"
#include "create/link_file.hpp"
#include "create/pending_setup.hpp"
#include "create/prompts.hpp"
#include "create/setup.hpp"
#include "os/cores.hpp"
#include "pace/archive_feed.hpp"
#include "scan/git_notes.hpp"
#include "scan/scan.hpp"
#include "upload/archive_upload.hpp"
#include "upload/dry_run.hpp"
#include "upload/human.hpp"
#include "upload/progress_line.hpp"
#include "upload/scan_notes.hpp"
#include "upload/summary.hpp"
#include "upload/target.hpp"
#include "upload/why.hpp"

namespace vesk::upload {

namespace {

struct UploadAnswer {
    commands::Deployment Deployment;
    std::int64_t Files = 0;
};

Status readJson(const json::Value& v, UploadAnswer& out) {
    if (auto s = json::field(v, "deployment", out.Deployment); !s) return s;
    return json::field(v, "files", out.Files);
}

// Tells how to watch a deployment that this run does not follow (--detach).
void printDetached(Context& ctx, const commands::Deployment& deployment) {
    ctx.io.out << "Deployment " << printable(deployment.ID) << " is building at the service.\n"
               << "Follow it with vesk logs --build --follow; vesk status shows where it stands.\n";
}

// Packs, uploads and follows the build (unless `detach`); the archive is gone whichever way this
// ends. Packing and sending overlap, but what is printed, and in which order, is what it would be
// one after the other: the size is told once the archive is whole, and a failed pack is the
// error even when the upload failed as well, unless the upload failed first: then the pack
// stopped for it, and the upload's error is the one to tell.
Status ship(Context& ctx, api::Config& config, const api::App& app, const scan::FileList& files,
            ProgressLine& progress, bool detach) {
    const std::int64_t total = files.totalSize();
    auto how = archive::GzipWriter::forThisMachine();
    pace::ArchiveFeed feed({how.engine, how.level}, how.threads, os::usableCores(), &ctx.clock);
    how.levels = &feed;

    std::string message = format("vesk deploy: %zu files", files.size());
    std::string path =
        "/apps/" + pathSegment(app.ID) + "/source?message=" + queryComponent(message);
    UploadAnswer answer;
    std::atomic<std::int64_t> sentBytes{0};
    const auto began = ctx.clock.now();
    std::optional<Result<int>> sent;
    {
        ArchiveUpload upload(feed, [&](api::BodySource& archive) {
            return api::upload(
                ctx, config, path, archive, api::into(answer),
                [&](std::int64_t done) { sentBytes.store(done, std::memory_order_relaxed); });
        });
        progress.start();
        auto size = archive::Pack(
            files, feed, how, [&](std::int64_t done) { progress.bytes("Packing", done, total); });
        progress.erase();
        if (!size) {
            if (auto wanted = feed.wanted(); !wanted) return std::unexpected(wanted.error());
            return std::unexpected(size.error());
        }
        ctx.io.out << "Uploading " << human(*size) << "…\n" << std::flush;

        progress.start(began);
        do {
            progress.bytes("Uploading", sentBytes.load(std::memory_order_relaxed), *size);
        } while (!(sent = upload.waitFor(std::chrono::milliseconds(100))));
        progress.erase();
    }
    if (!*sent) return std::unexpected(sent->error());
    ctx.io.out << "Uploaded. Building…\n" << std::flush;
    if (detach) {
        printDetached(ctx, answer.Deployment);
        return {};
    }

    auto final = commands::follow(ctx, config, answer.Deployment.ID);
    if (!final) return std::unexpected(final.error());
    if (final->State == "READY") {
        ctx.io.out << "\n✓ Live: " << printable(app.url()) << '\n';
        return {};
    }
    if (final->State == "CANCELLED") {
        ctx.io.out << "\nThe deployment was cancelled.\n";
        return fail(Error::exitCode(2));
    }
    ctx.io.out << "\n✗ The deployment failed.\n";
    std::string why = printable(final->UserMessage.empty() ? final->Reason : final->UserMessage);
    if (!why.empty()) ctx.io.out << "  " << why << '\n';
    return fail(Error::exitCode(2));
}

// A setup cut short after the project was made is finished before its first upload: at a
// console by its questions, elsewhere with a line that says what was left undone.
Status finishCutShortSetup(Context& ctx, api::Config& config, const Target& target,
                           const api::App& app) {
    const std::filesystem::path folder = utf8Path(target.link.Folder);
    auto pending = create::readPendingSetup(folder, target.link.ID);
    if (!pending) return {};
    if (!create::interactive(ctx)) {
        ctx.io.out << create::unfinishedLine(*pending);
        return {};
    }
    return create::finishSetup(ctx, config, folder, app, std::move(*pending), "vesk deploy");
}

}  // namespace

Status deploy(Context& ctx, const commands::CommandLine& args) {
    const bool assumeYes = args.has("--yes");
    const bool fresh = args.has("--new");
    const bool dry = args.has("--dry-run");
    const bool asJson = args.has("--json");
    const bool detach = args.has("--detach");
    const std::string& whyPath = args.value("--why");
    const commands::Args& words = args.words();
    if (args.has("--why")) {
        if (!dry) return fail("--why goes with --dry-run: vesk deploy --dry-run --why PATH");
        if (asJson) {
            return fail(
                "--why answers in text; vesk deploy --dry-run --json gives every path "
                "left out with its rule");
        }
        // After --why every word is a path, so the folder is the one vesk runs in.
        commands::Args paths = commands::operands(words);
        if (!whyPath.empty()) paths.insert(paths.begin(), whyPath);
        if (paths.empty()) return fail("--why needs a path: vesk deploy --dry-run --why PATH");
        auto here = chosenFolder(ctx, {});
        if (!here) return std::unexpected(here.error());
        const Target target = deployTarget(ctx, *here, fresh);
        if (auto refused = refuseHomeOrRoot(ctx, target); !refused) return refused;
        return explainPaths(ctx, target.folder, paths);
    }
    auto base = chosenFolder(ctx, commands::positional(words));
    if (!base) return std::unexpected(base.error());
    if (dry) {
        if (auto refused = refuseHomeOrRoot(ctx, deployTarget(ctx, *base, fresh)); !refused)
            return refused;
        return dryRun(ctx, *base, fresh, asJson);
    }
    // A script that asked for JSON must not get a deployment's text instead.
    if (asJson) return fail("--json goes with --dry-run: vesk deploy --dry-run --json");

    auto config = api::signedIn(ctx);
    if (!config) return std::unexpected(config.error());
    const Target target = deployTarget(ctx, *base, fresh);
    if (auto refused = refuseHomeOrRoot(ctx, target); !refused) return refused;
    if (auto s = refuseDamagedLink(target); !s) return s;
    const bool linked = target.linked;
    const create::FoundLink& link = target.link;

    ProgressLine progress(ctx.io.out, ctx.clock,
                          ProgressLine::wanted(stdoutIsTerminal(), ctx.platform), stdoutColumns);
    progress.start();
    // A first deployment makes the project before it packs: a file it could not pack must stop
    // it before that.
    auto scan =
        scan::Scan(pathText(target.folder),
                   {.onSeen = [&](std::int64_t seen) { progress.counted("Scanning", seen); },
                    .checkReadable = !linked});
    progress.erase();
    if (!scan) return std::unexpected(scan.error());
    if (scan->Files.empty()) return fail("there is nothing to upload in this folder");
    if (auto readable = allReadable(scan->Unreadable); !readable) return readable;

    api::App app;
    if (linked) {
        auto found = linkedProject(ctx, *config, link);
        if (!found) return std::unexpected(found.error());
        app = std::move(*found);
    } else {
        if (!create::interactive(ctx) && !assumeYes) {
            return fail(
                "vesk deploy sets a new project up with a few questions: run it in a terminal, or "
                "add "
                "--yes to take the defaults");
        }
        auto created = create::setup(ctx, *config, target.base, scan->Files, "vesk deploy");
        if (!created) return std::unexpected(created.error());
        if (created->failed) return std::unexpected(*created->failed);
        app = std::move(created->app);
    }

    if (app.fromGit()) {
        return fail(format(
            "%s deploys from %s: push there to deploy it. To deploy this folder instead, make it a "
            "project of its own: vesk deploy --new",
            printable(app.Name).c_str(), printable(app.Git->Repo).c_str()));
    }
    if (linked) {
        if (auto s = finishCutShortSetup(ctx, *config, target, app); !s) return s;
    }

    ctx.io.out << readyLines(scan->Files.size(), scan->Files.totalSize(), printable(app.Name),
                             scan->Skipped)
               << noteLines(scan::gitNotes(*scan));
    // Seen while the archive is being built, not only once it is done.
    ctx.io.out.flush();
    if (!assumeYes) {
        auto go = create::yes(ctx, "Upload and deploy?", true);
        if (!go) return std::unexpected(go.error());
        if (!*go) {
            ctx.io.out << "Nothing was uploaded.\n";
            return {};
        }
    }
    return ship(ctx, *config, app, scan->Files, progress, detach);
}

}  // namespace vesk::upload
