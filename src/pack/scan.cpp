#include "pack/scan.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/platform.hpp"
#include "pack/directory.hpp"
#include "pack/folder_chain.hpp"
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

// One folder of the walk: its entries, what to do with each, and how far the walk has gone.
struct Frame {
    std::string rel;
    Listing listing;
    std::vector<Step> steps;
    std::size_t next = 0;
};

class Walker {
  public:
    Walker(const std::string& root, const ignore& patterns, ScanResult& out,
           const SeenEntries& onSeen, bool record)
        : folders_(root, out.Files),
          patterns_(patterns),
          out_(out),
          onSeen_(onSeen),
          record_(record) {}

    // Depth first with a stack of its own rather than the call stack, so that no depth of
    // folders can exhaust it.
    Status walk() {
        std::vector<Frame> stack;
        if (auto entered = enter(stack, ""); !entered) return entered;
        std::string childRel;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.steps.size()) {
                stack.pop_back();
                continue;
            }
            std::size_t i = frame.next++;
            const Step step = frame.steps[i];
            if (step.action == Step::Pass) continue;
            join(childRel, frame.rel, frame.listing.name(i));
            switch (step.action) {
                case Step::Keep:
                    out_.Files.add(childRel, step.size, step.exec);
                    break;
                case Step::Enter:
                    if (auto entered = enter(stack, childRel); !entered) return entered;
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
    // Opens the folder `rel`, lists it and decides about each of its entries while it is open.
    Status enter(std::vector<Frame>& stack, const std::string& rel) {
        auto dir = folders_.folder(rel);
        if (!dir) return fail(dir.error());
        Frame frame{rel, {}, {}, 0};
        if (auto listed = (*dir)->list(frame.listing, entryBuffer_); !listed) return listed;
        frame.listing.sort();
        frame.steps.resize(frame.listing.size());
        for (std::size_t i = 0; i < frame.listing.size(); ++i) {
            frame.steps[i] = decide(**dir, frame.listing, i, rel);
            // Telling every entry would cost more than the entry itself.
            if (++seen_ % 256 == 0 && onSeen_) onSeen_(seen_);
        }
        stack.push_back(std::move(frame));
        return {};
    }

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
                if (record_) noteFolder(dir, rel, name);
                return step;
            }
            step.action = Step::Enter;
            return step;
        }
        if (kind != EntryKind::Regular) return step;
        if (skipFile(name) || matches(rel, name, false)) {
            ++out_.Skipped[std::string(name)];
            if (record_) noteFile(rel, name);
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

    // Keeps a left-out entry with its rule. The rule is found again here, so that the scan's
    // own test stays as quick as when nobody asks.
    void noteFolder(const Directory& dir, const std::string& rel, std::string_view name) {
        join(scratch_, rel, name);
        const bool python = name == "env" && dir.has("env/pyvenv.cfg");
        keep(folderRule(name, scratch_, python, patterns_), scratch_ + "/");
    }

    void noteFile(const std::string& rel, std::string_view name) {
        join(scratch_, rel, name);
        keep(fileRule(name, scratch_, patterns_), scratch_);
    }

    void keep(std::optional<LeftOutRule> rule, std::string path) {
        // The rules are the scan's own tests, so one is always found.
        out_.LeftOut.push_back({std::move(path), rule.value_or(LeftOutRule{})});
    }

    static void join(std::string& out, const std::string& rel, std::string_view name) {
        out.assign(rel);
        if (!out.empty()) out += '/';
        out += name;
    }

    FolderChain folders_;
    const ignore& patterns_;
    ScanResult& out_;
    const SeenEntries& onSeen_;
    std::int64_t seen_ = 0;
    bool record_;
    std::string scratch_;
    std::vector<char> entryBuffer_ = std::vector<char>(64 * 1024);
};

}  // namespace

Result<ScanResult> Scan(const std::string& root, const SeenEntries& onSeen, bool recordLeftOut) {
    ScanResult result{FileList(root), {}, {}, readIgnore(root)};
    const ignore& patterns = result.Patterns;

    std::error_code ec;
    auto type = std::filesystem::status(utf8Path(root), ec).type();
    if (ec) return fail(fileError("lstat", root, ec));
    // Only what lies below the folder is walked; a file in its place has nothing below it.
    if (type != std::filesystem::file_type::directory) return result;

    Walker walker(root, patterns, result, onSeen, recordLeftOut);
    if (auto walked = walker.walk(); !walked) return fail(walked.error());
    return result;
}

}  // namespace vesk::pack
