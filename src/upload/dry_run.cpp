#include "upload/dry_run.hpp"

#include <ostream>

#include "archive/executable.hpp"
#include "base/json.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "scan/git_notes.hpp"
#include "scan/scan.hpp"
#include "upload/scan_notes.hpp"
#include "upload/sizes.hpp"
#include "upload/summary.hpp"
#include "upload/target.hpp"

namespace vesk::upload {

namespace {

constexpr std::size_t kLargest = 10;
constexpr std::size_t kScriptsShown = 8;

// Where files carry no execute bits, the scripts that the archive makes executable by their
// "#!", so that nobody wonders why gradlew arrives runnable; elsewhere nothing.
std::string scriptsLine(const scan::FileList& files) {
    if (!archive::executableByContent()) return "";
    std::string list;
    std::size_t count = 0;
    for (const scan::File f : files) {
        if (!archive::packedExecutable(files, f)) continue;
        if (++count > kScriptsShown) continue;
        if (!list.empty()) list += ", ";
        list += shownName(f.Rel);
    }
    if (count == 0) return "";
    if (count > kScriptsShown) list += ", and " + std::to_string(count - kScriptsShown) + " more";
    return "Packed as executable (they begin with #!): " + list + "\n";
}

void printText(std::ostream& out, const Target& target, const scan::ScanResult& scan) {
    // Without signing in, the name is the one the link file keeps; a new project has none yet.
    const std::string project = target.linked ? printable(target.link.Name) : "a new project";
    out << readyLines(scan.Files.size(), scan.Files.totalSize(), project, scan.Skipped);
    out << scriptsLine(scan.Files) << unreadableLine(scan.Unreadable)
        << noteLines(scan::gitNotes(scan));
    SizeTally tally(kLargest);
    for (const scan::File file : scan.Files) tally.add(file.Rel, file.Size);
    out << "\nLargest files:\n" << sizeTable(tally.largestFiles());
    if (auto folders = tally.largestFolders(); !folders.empty()) {
        out << "\nLargest folders:\n" << sizeTable(folders);
    }
}

// The last component of a left-out entry's path, without the "/" that marks a folder.
std::string_view entryName(std::string_view path) {
    if (path.ends_with('/')) path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const char* kindName(scan::GitNote::Kind kind) {
    switch (kind) {
        case scan::GitNote::Kind::NestedIgnore:
            return "nested_gitignore";
        case scan::GitNote::Kind::Negation:
            return "negation";
        case scan::GitNote::Kind::CrossingStars:
            return "double_star";
    }
    return "";
}

// Every place where git reads the rules otherwise, not only the first of each kind.
json::Ordered notesJson(const std::vector<scan::GitNote>& notes) {
    json::Ordered list = json::Ordered::array();
    for (const scan::GitNote& note : notes) {
        json::Ordered item = json::Ordered::object();
        item["kind"] = kindName(note.kind);
        item["file"] = note.file;
        if (note.kind != scan::GitNote::Kind::NestedIgnore) {
            item["line"] = note.line;
            item["pattern"] = note.pattern;
        }
        list.push_back(std::move(item));
    }
    return list;
}

json::Ordered unreadableJson(const std::vector<scan::UnreadableFile>& files) {
    json::Ordered list = json::Ordered::array();
    for (const scan::UnreadableFile& file : files) {
        json::Ordered item = json::Ordered::object();
        item["path"] = file.path;
        item["reason"] = file.reason;
        list.push_back(std::move(item));
    }
    return list;
}

// Written piece by piece, so a folder of a million files never stands whole in memory twice.
void printJson(std::ostream& out, const Target& target, const scan::ScanResult& scan) {
    json::Ordered project = nullptr;
    if (target.linked) {
        project = json::Ordered::object();
        project["id"] = target.link.ID;
        project["name"] = target.link.Name;
    }
    out << "{\"folder\":" << json::writeOutput(pathText(target.folder))
        << ",\"project\":" << json::writeOutput(project) << ",\"files\":[";
    bool first = true;
    for (const scan::File f : scan.Files) {
        json::Ordered file = json::Ordered::object();
        file["path"] = std::string(f.Rel);
        file["size"] = f.Size;
        file["executable"] = archive::packedExecutable(scan.Files, f);
        if (!first) out << ',';
        out << json::writeOutput(file);
        first = false;
    }
    out << "],\"total_size\":" << scan.Files.totalSize()
        << ",\"left_out\":" << json::writeOutput(json::object(scan.Skipped))
        << ",\"left_out_paths\":[";
    first = true;
    for (const scan::LeftOutEntry& entry : scan.LeftOut) {
        json::Ordered item = json::Ordered::object();
        item["path"] = entry.path;
        item["rule"] = scan::describe(entry.rule, entryName(entry.path), scan.Patterns);
        if (!first) out << ',';
        out << json::writeOutput(item);
        first = false;
    }
    out << "],\"gitignore_notes\":" << json::writeOutput(notesJson(scan::gitNotes(scan)))
        << ",\"unreadable\":" << json::writeOutput(unreadableJson(scan.Unreadable)) << "}\n";
}

}  // namespace

Status dryRun(Context& ctx, const std::filesystem::path& base, bool fresh, bool asJson) {
    Target target = deployTarget(ctx, base, fresh);
    if (auto s = refuseDamagedLink(target); !s) return s;
    // Only the JSON lists each left-out path; the text needs the names alone.
    auto scan =
        scan::Scan(pathText(target.folder), {.recordLeftOut = asJson, .checkReadable = true});
    if (!scan) return std::unexpected(scan.error());
    if (scan->Files.empty()) return fail("there is nothing to upload in this folder");
    if (asJson) {
        printJson(ctx.io.out, target, *scan);
    } else {
        printText(ctx.io.out, target, *scan);
    }
    return {};
}

}  // namespace vesk::upload
