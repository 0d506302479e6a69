#include "upload/dry_run.hpp"

#include <ostream>
#include <string_view>

#include "base/json.hpp"
#include "base/quote.hpp"
#include "pack/scan.hpp"
#include "upload/sizes.hpp"
#include "upload/summary.hpp"
#include "upload/target.hpp"

namespace vesk::upload {

namespace {

constexpr std::size_t kLargest = 10;

// Calls visit(rel, size, exec) for each kept file in walk order: the one place that reads the
// scan's list of files.
template <class Visit>
void eachFile(const pack::ScanResult& scan, Visit&& visit) {
    for (const pack::File file : scan.Files) visit(file.Rel, file.Size, file.Exec);
}

struct Totals {
    std::size_t files = 0;
    std::int64_t bytes = 0;
};

Totals totals(const pack::ScanResult& scan) {
    return {scan.Files.size(), scan.Files.totalSize()};
}

void printText(std::ostream& out, const Target& target, const pack::ScanResult& scan,
               const Totals& t) {
    // Without signing in, the name is the one the link file keeps; a new project has none yet.
    const std::string project = target.linked ? printable(target.link.Name) : "a new project";
    out << readyLines(t.files, t.bytes, project, scan.Skipped);
    SizeTally tally(kLargest);
    eachFile(scan,
             [&tally](std::string_view rel, std::int64_t size, bool) { tally.add(rel, size); });
    out << "\nLargest files:\n" << sizeTable(tally.largestFiles());
    if (auto folders = tally.largestFolders(); !folders.empty()) {
        out << "\nLargest folders:\n" << sizeTable(folders);
    }
}

// Written piece by piece, so a folder of a million files never stands whole in memory twice.
void printJson(std::ostream& out, const Target& target, const pack::ScanResult& scan,
               const Totals& t) {
    json::Ordered project = nullptr;
    if (target.linked) {
        project = json::Ordered::object();
        project["id"] = target.link.ID;
        project["name"] = target.link.Name;
    }
    out << "{\"folder\":" << json::writeOutput(target.folder.string())
        << ",\"project\":" << json::writeOutput(project) << ",\"files\":[";
    bool first = true;
    eachFile(scan, [&](std::string_view rel, std::int64_t size, bool exec) {
        json::Ordered file = json::Ordered::object();
        file["path"] = std::string(rel);
        file["size"] = size;
        file["executable"] = exec;
        if (!first) out << ',';
        out << json::writeOutput(file);
        first = false;
    });
    out << "],\"total_size\":" << t.bytes
        << ",\"left_out\":" << json::writeOutput(json::object(scan.Skipped)) << "}\n";
}

}  // namespace

Status dryRun(Context& ctx, bool fresh, bool asJson) {
    Target target = deployTarget(ctx, fresh);
    auto scan = pack::Scan(target.folder.string());
    if (!scan) return std::unexpected(scan.error());
    const Totals t = totals(*scan);
    if (t.files == 0) return fail("there is nothing to upload in this folder");
    if (asJson) {
        printJson(ctx.io.out, target, *scan, t);
    } else {
        printText(ctx.io.out, target, *scan, t);
    }
    return {};
}

}  // namespace vesk::upload
