/*
 * Lists one folder at a time and settles for each entry whether the walk keeps it, enters it,
 * passes over it or fails on it. `read` opens and sorts the folder, then hands every entry to
 * `decide`, which tests names and patterns and adds to the lists of the same FolderWork. The calls
 * share `scratch_` and `entryBuffer_`, so one reader cannot serve two threads at once.
 */
#include "scan/folder_reader.hpp"

#include <cerrno>

#include "os/fs_error.hpp"
#include "scan/skip.hpp"

namespace vesk::scan {

// `name` must not view into `out`, which is overwritten first. "src" and "a.log" give "src/a.log";
// an empty `rel` gives "a.log".
void joinPath(std::string& out, const std::string& rel, std::string_view name) {
    out.assign(rel);
    if (!out.empty()) out += '/';
    out += name;
}

FolderReader::FolderReader(const std::string& root, const ignore& patterns, Options options)
    : folders_(root),
      patterns_(patterns),
      record_(options.recordLeftOut),
      checkReadable_(options.checkReadable) {}

FolderWork FolderReader::read(const std::string& rel) {
    FolderWork work;
    auto dir = folders_.folder(rel);
    // On either failure `steps` is still empty, so `failure` has to be looked at before `steps` is
    // indexed.
    if (!dir) {
        work.failure = dir.error();
        return work;
    }
    if (auto listed = (*dir)->list(work.listing, entryBuffer_); !listed) {
        work.failure = listed.error();
        return work;
    }
    // Sorting comes before any step is decided: `steps[i]` belongs to entry i, and `skipped` and
    // `leftOut` take their order from this loop.
    work.listing.sort();
    work.steps.resize(work.listing.size());
    for (std::size_t i = 0; i < work.listing.size(); ++i)
        work.steps[i] = decide(**dir, work, i, rel);
    return work;
}

Step FolderReader::decide(const os::Directory& dir, FolderWork& work, std::size_t i,
                          const std::string& rel) {
    std::string_view name = work.listing.name(i);
    os::EntryKind kind = work.listing.kind(i);
    os::EntryStatus status;
    bool haveStatus = work.listing.status(i, status);
    Step step;
    if (kind == os::EntryKind::Unknown) {
        // The file system did not say what the entry is; its status tells, and is kept.
        int code = dir.status(name.data(), status);
        if (code == ENOENT) return step;  // gone since the listing
        if (code != 0) return {Step::Fail, false, code, 0};
        kind = status.kind;
        haveStatus = true;
    }
    if (kind == os::EntryKind::Folder) {
        // The pyvenv.cfg lookup runs just for a folder whose name passes as "env"; without that
        // file the folder is judged by the patterns like others.
        if (skippedDir(name) || (sameName(name, "env") && dir.has("env/pyvenv.cfg")) ||
            matches(rel, name, true)) {
            work.skipped.push_back(std::string(name) + "/");
            if (record_) noteFolder(work, dir, rel, name);
            return step;
        }
        step.action = Step::Enter;
        return step;
    }
    if (kind != os::EntryKind::Regular) return step;
    // Noted before the tests below, so a nested .gitignore is reported even when it is itself left
    // out.
    if (!rel.empty() && name == ".gitignore") work.nestedIgnores.push_back(rel + "/.gitignore");
    if (skipFile(name) || matches(rel, name, false)) {
        work.skipped.emplace_back(name);
        if (record_) noteFile(work, rel, name);
        return step;
    }
    // Asked for this late so that a left-out file whose kind the listing gave costs no status
    // read.
    if (!haveStatus) {
        if (int code = dir.status(name.data(), status); code != 0)
            return {Step::Fail, false, code, 0};
    }
    // A file that cannot be opened is still kept; it is listed in `unreadable` as well.
    if (checkReadable_ && !status.readable) tryOpening(work, dir, rel, name);
    return {Step::Keep, status.exec, 0, status.size};
}

// A file gone since the listing is no file to read; the pack meets whatever else changes later.
void FolderReader::tryOpening(FolderWork& work, const os::Directory& dir, const std::string& rel,
                              std::string_view name) {
    const std::error_code code = dir.readable(name.data());
    if (!code || systemErrorKind(code) == ErrorKind::Missing) return;
    joinPath(scratch_, rel, name);
    work.unreadable.push_back({scratch_, os::reasonText(code)});
}

bool FolderReader::matches(const std::string& rel, std::string_view name, bool folder) {
    if (patterns_.empty()) return false;
    joinPath(scratch_, rel, name);
    return patterns_.match(scratch_, folder);
}

// The rule is found again here, so that the scan's own test stays as quick as when nobody asks.
void FolderReader::noteFolder(FolderWork& work, const os::Directory& dir, const std::string& rel,
                              std::string_view name) {
    joinPath(scratch_, rel, name);
    const bool python = name == "env" && dir.has("env/pyvenv.cfg");
    // The rules are the scan's own tests, so one is always found.
    auto rule = folderRule(name, scratch_, python, patterns_);
    work.leftOut.push_back({scratch_ + "/", rule.value_or(LeftOutRule{})});
}

// `leftOut` gets the path below the root, where `skipped` has the bare name.
void FolderReader::noteFile(FolderWork& work, const std::string& rel, std::string_view name) {
    joinPath(scratch_, rel, name);
    work.leftOut.push_back({scratch_, fileRule(name, scratch_, patterns_).value_or(LeftOutRule{})});
}

}  // namespace vesk::scan
