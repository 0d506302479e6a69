/*
 * Settles which folder a command works in and which project it deploys to, and holds the checks
 * that can refuse either. chosenFolder turns the user's word into a resolved path, deployTarget
 * looks for a link from that base and fills a Target, and the refusals read the Target without
 * changing it. linkedProject asks the service about the project behind a link.
 */
#include "upload/target.hpp"

#include "api/client.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "os/fs_error.hpp"
#include "os/special_folders.hpp"

namespace vesk::upload {

namespace fs = std::filesystem;

Result<fs::path> chosenFolder(Context& ctx, const commands::Args& words) {
    auto cwd = ctx.platform.workingDir();
    // Not knowing the working folder is no error here: the result is an empty path, which
    // deployTarget and refuseHomeOrRoot both handle.
    if (words.empty()) return cwd.value_or(fs::path());
    const std::string& word = words.front();
    const std::string named = quote(word);
    // An empty word has to be caught before the join below, which would turn it into the working
    // folder itself.
    if (word.empty()) return fail(named + " is not a folder");
    fs::path path = utf8Path(word);
    if (path.is_relative()) {
        if (!cwd)
            return fail(Error::wrap("folder " + named + ": " + cwd.error().text(), cwd.error()));
        path = *cwd / path;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before `ec`, because status can set `ec` for a missing path as well and the general
    // message would then hide this one.
    if (status.type() == fs::file_type::not_found)
        return fail("folder " + named + " does not exist");
    if (ec) return fail("folder " + named + ": " + os::reasonText(ec));
    if (!fs::is_directory(status)) return fail(named + " is not a folder");
    // The link is looked for in the folder and above it, so ".." must be gone, and links resolved
    // as the working folder has them.
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return fail("folder " + named + ": " + os::reasonText(ec));
    return resolved;
}

Target deployTarget(Context& ctx, const fs::path& base, bool fresh) {
    Target target;
    target.base = base;
    if (base.empty()) {
        target.link = create::linkedApp(ctx);
    } else {
        create::LinkLookup found = create::lookUpLink(base);
        target.link = std::move(found.link);
        // With --new the link above stays as it is; only one in this folder would be replaced.
        target.damaged = fresh ? create::damagedLinkIn(base) : std::move(found.damaged);
    }
    // With `fresh` a link that was found stays in target.link while `linked` is false, so test
    // `linked` before using the link.
    target.linked = !target.link.ID.empty() && !fresh;
    // A usable link outranks a damaged file, and clearing it here is what lets refuseDamagedLink
    // pass for a linked target.
    if (target.linked) target.damaged.reset();
    target.folder = target.linked ? utf8Path(target.link.Folder) : target.base;
    return target;
}

Result<api::App> linkedProject(Context& ctx, api::Config& config, const create::FoundLink& link) {
    api::App app;
    auto got = api::call(ctx, config, "GET", "/apps/" + pathSegment(link.ID), std::nullopt,
                         api::into(app));
    if (got) return app;
    // A 404 alone is taken to mean that the project is gone. Other failures are handed on
    // unchanged, so that a passing fault does not tell the user to start a new project.
    if (got.error().status() == 404) {
        return fail(format(
            "the project this folder was linked to (%s) no longer exists: run vesk deploy --new",
            printable(link.Name).c_str()));
    }
    return std::unexpected(got.error());
}

Status refuseDamagedLink(const Target& target) {
    if (target.damaged) return fail(create::damagedLinkError(*target.damaged));
    return {};
}

Status refuseHomeOrRoot(Context& ctx, const fs::path& folder, std::string_view command) {
    if (folder.empty()) return {};
    const std::string instead =
        ": cd into the project's folder, or vesk " + std::string(command) + " DIR";
    const std::string shown = shownName(pathText(folder));
    // The root first: a home folder that is "/" is better told as the whole disk.
    if (os::isFileSystemRoot(folder)) {
        return fail(shown +
                    (folder.has_root_name() ? " is the root of a drive"
                                            : " is the root of the file system") +
                    instead);
    }
    auto home = os::homeFolder(ctx.platform);
    // When the home folder cannot be told, this check is skipped and the folder is let through.
    if (home && os::sameFolder(folder, *home))
        return fail("this is your home folder (" + shown + ")" + instead);
    return {};
}

Status refuseHomeOrRoot(Context& ctx, const Target& target) {
    if (target.linked) return {};
    return refuseHomeOrRoot(ctx, target.base, "deploy");
}

}  // namespace vesk::upload
