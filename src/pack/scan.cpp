#include "pack/scan.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/platform.hpp"
#include "pack/directory.hpp"
#include "pack/fs_error.hpp"
#include "pack/ignore.hpp"
#include "pack/skip.hpp"

namespace vesk::pack {
namespace {

// What the walk does with one entry of a folder, decided while the folder is open.
struct Step {
    enum Action : std::uint8_t { Pass, Keep, Enter, Fail };
    Action action = Pass;
    bool exec = false;
    int code = 0;
    std::int64_t size = 0;
};

class Walker {
  public:
    Walker(const ignore& patterns, ScanResult& out, const SeenEntries& onSeen)
        : patterns_(patterns), out_(out), onSeen_(onSeen) {}

    Status walk(const std::string& abs, const std::string& rel, bool top) {
        std::vector<Step> steps;
        Listing listing;
        {
            auto dir = Directory::open(abs, top);
            if (!dir) return fail(dir.error());
            if (auto listed = dir->list(listing, entryBuffer_); !listed) return listed;
            listing.sort();
            steps.resize(listing.size());
            for (std::size_t i = 0; i < listing.size(); ++i) {
                steps[i] = decide(*dir, listing, i, rel);
                // Telling every entry would cost more than the entry itself.
                if (++seen_ % 256 == 0 && onSeen_) onSeen_(seen_);
            }
        }
        // The folder is closed before descending, so the walk holds one handle whatever its depth.
        std::string childRel;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            if (step.action == Step::Pass) continue;
            join(childRel, rel, listing.name(i));
            switch (step.action) {
                case Step::Keep:
                    out_.Files.add(childRel, step.size, step.exec);
                    break;
                case Step::Enter:
                    if (auto walked = walk(out_.Files.abs(childRel), childRel, false); !walked)
                        return walked;
                    break;
                case Step::Fail:
                    return fail(fileError("lstat", out_.Files.abs(childRel), step.code));
                case Step::Pass:
                    break;
            }
        }
        return {};
    }

  private:
    Step decide(const Directory& dir, const Listing& listing, std::size_t i,
                const std::string& rel) {
        std::string_view name = listing.name(i);
        EntryKind kind = listing.kind(i);
        EntryStatus status;
        bool haveStatus = listing.status(i, status);
        Step step;
        if (kind == EntryKind::Unknown) {
            // The file system did not say what the entry is; its status tells, and is kept.
            int code = dir.status(name.data(), status);
            if (code == ENOENT) return step;  // gone since the listing
            if (code != 0) return {Step::Fail, false, code, 0};
            kind = status.kind;
            haveStatus = true;
        }
        if (kind == EntryKind::Folder) {
            if (skippedDir(name) || (sameName(name, "env") && dir.has("env/pyvenv.cfg")) ||
                matches(rel, name, true)) {
                ++out_.Skipped[std::string(name) + "/"];
                return step;
            }
            step.action = Step::Enter;
            return step;
        }
        if (kind != EntryKind::Regular) return step;
        if (skipFile(name) || matches(rel, name, false)) {
            ++out_.Skipped[std::string(name)];
            return step;
        }
        if (!haveStatus) {
            if (int code = dir.status(name.data(), status); code != 0)
                return {Step::Fail, false, code, 0};
        }
        return {Step::Keep, status.exec, 0, status.size};
    }

    bool matches(const std::string& rel, std::string_view name, bool folder) {
        if (patterns_.patterns.empty()) return false;
        join(scratch_, rel, name);
        return patterns_.match(scratch_, folder);
    }

    static void join(std::string& out, const std::string& rel, std::string_view name) {
        out.assign(rel);
        if (!out.empty()) out += '/';
        out += name;
    }

    const ignore& patterns_;
    ScanResult& out_;
    const SeenEntries& onSeen_;
    std::int64_t seen_ = 0;
    std::string scratch_;
    std::vector<char> entryBuffer_ = std::vector<char>(64 * 1024);
};

}  // namespace

Result<ScanResult> Scan(const std::string& root, const SeenEntries& onSeen) {
    ScanResult result{FileList(root), {}};
    ignore patterns = readIgnore(root);

    std::error_code ec;
    auto type = std::filesystem::status(utf8Path(root), ec).type();
    if (ec) return fail(fileError("lstat", root, ec));
    // Only what lies below the folder is walked; a file in its place has nothing below it.
    if (type != std::filesystem::file_type::directory) return result;

    Walker walker(patterns, result, onSeen);
    if (auto walked = walker.walk(root, "", true); !walked) return fail(walked.error());
    return result;
}

}  // namespace vesk::pack
