#include "create/link_file.hpp"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/json.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "base/read_file.hpp"

namespace vesk::create {

namespace fs = std::filesystem;

Status readJson(const json::Value& v, Link& out) {
    if (auto s = json::field(v, "id", out.ID); !s) return s;
    return json::field(v, "name", out.Name);
}

namespace {

const fs::path kLinkFile = fs::path(u8".vesk") / u8"project.json";
constexpr std::size_t kLinkFileLimit = 1 << 20;

// What lies at `folder`/.vesk/project.json: a usable link, a damaged file, or nothing.
struct LinkAt {
    std::optional<Link> link;
    std::optional<DamagedLink> damaged;
};

LinkAt linkAt(const fs::path& folder) {
    const fs::path file = folder / kLinkFile;
    std::error_code ec;
    // No .vesk folder (or a file of that name) holds no link, damaged or not.
    if (!fs::is_directory(folder / u8".vesk", ec)) return {};
    // A link file is a few lines: a larger one, a pipe or a link there is no link of ours.
    auto text = readWholeFile(file, kLinkFileLimit);
    if (!text) {
        if (text.error().kind() == ErrorKind::Missing) return {};
        std::string why = "it cannot be read";
        if (text.error().kind() == ErrorKind::NotRegularFile) why = "it is not a regular file";
        if (text.error().kind() == ErrorKind::TooLarge) why = "it is far too large";
        if (text.error().kind() == ErrorKind::Denied) why = "it cannot be read: permission denied";
        return {std::nullopt, DamagedLink{pathText(file), why}};
    }
    Link link;
    if (!json::decode(*text, link))
        return {std::nullopt, DamagedLink{pathText(file), "it is not JSON"}};
    if (link.ID.empty())
        return {std::nullopt, DamagedLink{pathText(file), "it names no project id"}};
    return {link, std::nullopt};
}

// The link in `folder` itself; an unreadable, damaged or empty one counts as none.
std::optional<Link> linkIn(const fs::path& folder) {
    return linkAt(folder).link;
}

// "OP PATH: reason", the reason starting in lower case like every error text.
Error fileError(std::string_view op, const fs::path& path, const std::error_code& ec) {
    std::string reason = ec.message();
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return Error(std::string(op) + " " + pathText(path) + ": " + reason);
}

}  // namespace

FoundLink linkedApp(Context& ctx) {
    auto wd = ctx.platform.workingDir();
    if (!wd) {
        auto link = linkIn(fs::path(u8"."));
        if (!link) return {};
        return {link->ID, link->Name, "."};
    }
    return linkedApp(*wd);
}

FoundLink linkedApp(const fs::path& start) {
    return lookUpLink(start).link;
}

LinkLookup lookUpLink(const fs::path& start) {
    LinkLookup found;
    for (fs::path folder = start;;) {
        LinkAt here = linkAt(folder);
        if (here.link) {
            found.link = {here.link->ID, here.link->Name, pathText(folder)};
            return found;
        }
        if (here.damaged && !found.damaged) found.damaged = std::move(here.damaged);
        fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) return found;
        folder = parent;
    }
}

std::optional<DamagedLink> damagedLinkIn(const fs::path& folder) {
    return linkAt(folder).damaged;
}

Error damagedLinkError(const DamagedLink& damaged) {
    return Error(printable(damaged.File) + " is damaged (" + damaged.Why +
                 "): fix it, or remove it to set a new project up, or link this folder with vesk "
                 "link");
}

Status writeLink(Context& ctx, const Link& link) {
    auto wd = ctx.platform.workingDir();
    if (!wd) return fail(wd.error());
    return writeLink(*wd, link);
}

Status writeLink(const fs::path& folder, const Link& link) {
    json::Ordered record = json::Ordered::object();
    record["id"] = link.ID;
    record["name"] = link.Name;
    return writeInVesk(folder, u8"project.json", json::writeIndented(record));
}

Status writeInVesk(const fs::path& folder, const fs::path& name, const std::string& text) {
    const fs::path dir = folder / u8".vesk";
    std::error_code ec;
    if (fs::create_directory(dir, ec)) {
        fs::permissions(dir, fs::perms(0755), ec);
    }
    if (ec) return fail(fileError("mkdir", dir, ec));

    // Written beside the old file and renamed over it, so that an interrupted write never leaves
    // a half-written file behind.
    const fs::path file = dir / name;
    fs::path temp = file;
    temp += u8".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail(fileError("open", temp, std::error_code(errno, std::generic_category())));
        out << text;
        out.flush();
        if (!out) {
            fs::remove(temp, ec);
            return fail("write " + pathText(temp) + ": the file could not be written");
        }
    }
    fs::permissions(temp, fs::perms(0644), ec);
    fs::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail(fileError("rename", file, ec));
    }
    return {};
}

Status removeLink(const std::string& folder) {
    const fs::path file = utf8Path(folder) / kLinkFile;
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) return fail(fileError("remove", file, ec));
    // A setup left unfinished belongs to the project the folder no longer names.
    fs::remove(file.parent_path() / kPendingSetupName, ec);
    // Only an empty folder goes; whatever else the user keeps there stays.
    fs::remove(file.parent_path(), ec);
    return {};
}

}  // namespace vesk::create
