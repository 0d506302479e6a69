#pragma once

// What goes and why not: the folder scan, ignore rules, wildcards, left-out rules, the file list,
// read-ahead.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "scan/file_list.hpp"
#include "scan/ignore.hpp"
#include "scan/left_out_rule.hpp"
#include "scan/unreadable_file.hpp"

namespace vesk::scan {

// What a scan chose and what it left out.
struct ScanResult {
    FileList Files;  // in walk order
    // How often each name was left out: a folder's name with "/" after it, or a file's name.
    std::map<std::string, int> Skipped;
    // Each left-out entry with its rule, in walk order; only when the scan was asked for them.
    std::vector<LeftOutEntry> LeftOut;
    // The .gitignore the rules point into.
    ignore Patterns;
    // Each .gitignore in a folder below the scanned one that the walk entered, folder by folder.
    // Only the scanned folder's own is read; git would read these too.
    std::vector<std::string> NestedIgnores;
    // Kept files that cannot be opened for reading, folder by folder; only when asked for.
    std::vector<UnreadableFile> Unreadable;
};

// Walks `root` depth first, entries in ascending byte order, and picks the files to upload:
// left-out folders are never entered, links and special files are passed over, and each kept
// file's status is read once. Any file-system error ends the scan. `onSeen`, when given, hears
// now and then how many entries the walk has looked at so far.
using SeenEntries = std::function<void(std::int64_t seen)>;
struct ScanWants {
    SeenEntries onSeen = {};
    // Every left-out entry kept too, with the rule that leaves it out.
    bool recordLeftOut = false;
    // The kept files this user cannot open listed (they stay in the list of files): opened where
    // their permissions say no, or where only opening tells (Windows).
    bool checkReadable = false;
};
Result<ScanResult> Scan(const std::string& root, const ScanWants& wants = {});

}  // namespace vesk::scan
