#include "update/self_update.hpp"

#include <system_error>

#include "api/config.hpp"
#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "base/stale_files.hpp"
#include "update/download.hpp"
#include "update/download_file.hpp"
#include "update/package_install.hpp"
#include "update/swap.hpp"
#include "update/version_info.hpp"

namespace vesk::update {

namespace {

void printNotes(Context& ctx, const versionInfo::Release& latest) {
    if (std::string notes = printable(latest.Notes); !notes.empty()) {
        ctx.io.out << '\n' << notes << '\n';
    }
}

// The program's own path. A swap cut short between its two renames (Windows moves the running
// program aside first) leaves the program only under its name followed by ".old": started from
// there, it takes its name back.
std::filesystem::path settledPath(const std::filesystem::path& reported) {
    if (reported.extension() != u8".old") return reported;
    std::filesystem::path intended = reported;
    intended.replace_extension();
    restoreMissing(intended);
    std::error_code ec;
    return std::filesystem::exists(reported, ec) ? reported : intended;
}

}  // namespace

Status update(Context& ctx, const commands::CommandLine& args) {
    const bool check = args.has("--check");
    // A package manager keeps a list of the files it installed and their digests: replacing
    // the program behind its back would leave them wrong, and its next upgrade would undo ours.
    const std::string advice = updateAdvice(ctx);
    const bool packaged = advice != kSelfUpdate;
    if (packaged && !check) return fail("vesk was installed by a package: " + advice);
    auto config = api::loadConfig(ctx);
    if (!config) return fail(config.error());
    auto info = askVersion(ctx, *config);
    if (!info) return fail(info.error());

    if (!info->Latest) {
        ctx.io.out << "No vesk release is published yet.\n";
        return {};
    }
    const versionInfo::Release& release = *info->Latest;
    const std::string& running = ctx.run.version;
    std::string latest = printable(release.Version);
    // Only equality counts: a running version that differs either way is replaced.
    if (latest == running) {
        ctx.io.out << format("vesk %s is the latest.\n", running.c_str());
        return {};
    }
    if (info->Current.Status == "dev" && !check) {
        ctx.io.out << format("This vesk is a build from source (%s); installing vesk %s over it.\n",
                             running.c_str(), latest.c_str());
    }
    if (!release.Asset) {
        return fail(format("vesk %s has no download for %s/%s yet", latest.c_str(),
                           std::string(osName()).c_str(), std::string(archName()).c_str()));
    }
    if (check) {
        ctx.io.out << format("vesk %s is available (you have %s): %s.\n", latest.c_str(),
                             running.c_str(), advice.c_str());
        printNotes(ctx, release);
        return {};
    }

    auto reported = ctx.platform.executablePath();
    if (!reported) return fail(reported.error());
    std::error_code ec;
    std::filesystem::path executable = std::filesystem::canonical(settledPath(*reported), ec);
    if (ec) return fail(reported->string() + ": " + ec.message());

    ctx.io.out << format("Downloading vesk %s…\n", latest.c_str());
    ctx.io.out.flush();
    auto fresh = download(ctx, release.Asset->URL, release.Asset->SHA256, executable.parent_path());
    if (!fresh) return fail(fresh.error());
    {
        // Ctrl-C or a closed terminal waits until the new program is in place, or the previous
        // one is back.
        auto hold = ctx.platform.holdSignals();
        DownloadFile file = std::move(*fresh);
        if (auto s = file.publish(); !s) return s;
        if (auto s = update::swap(executable, file.path()); !s) return s;
        file.keep();
    }
    ctx.io.out << format("✓ vesk updated: %s → %s\n", running.c_str(), latest.c_str());
    printNotes(ctx, release);
    return {};
}

void cleanOld(Context& ctx) {
    auto reported = ctx.platform.executablePath();
    if (!reported) return;
    std::filesystem::path executable = settledPath(*reported);
    std::error_code ignored;
    std::filesystem::remove(oldPath(executable), ignored);
    // Downloads that a kill or a crash left behind, in the folder downloads are made in; one
    // under way in another run is held by it, and stays.
    auto folder = std::filesystem::canonical(executable, ignored).parent_path();
    if (ignored) return;
    removeLeftovers(
        folder, [](std::string_view name) { return temporaryName(name, kDownloadPrefix, 6, ""); });
}

}  // namespace vesk::update
