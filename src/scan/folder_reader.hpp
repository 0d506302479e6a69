#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "os/directory.hpp"
#include "os/folder_chain.hpp"
#include "scan/file_list.hpp"
#include "scan/ignore.hpp"
#include "scan/left_out_rule.hpp"
#include "scan/unreadable_file.hpp"

namespace vesk::scan {

// What the walk does with one entry of a folder.
struct Step {
    enum Action : std::uint8_t { Pass, Keep, Enter, Fail };
    Action action = Pass;
    bool exec = false;
    int code = 0;  // for Fail: the system's error code of the status read
    std::int64_t size = 0;
};

// One folder of a scan, read and judged: its entries in ascending byte order, what the walk does
// with each, and what it leaves out, in that order.
struct FolderWork {
    os::Listing listing;
    std::vector<Step> steps;
    // Each left-out name: a folder's with "/" after it.
    std::vector<std::string> skipped;
    // Each left-out entry with its rule; only when the scan was asked for them.
    std::vector<LeftOutEntry> leftOut;
    // The folder's own .gitignore, when it has one and is not the scanned folder.
    std::vector<std::string> nestedIgnores;
    // Kept files that cannot be opened; only when the scan was asked to try.
    std::vector<UnreadableFile> unreadable;
    // Why the folder could not be opened or listed.
    std::optional<Error> failure;
};

// Reads and judges the folders below one root. Each thread of a scan has its own, since each
// keeps its own folders open; the patterns are only read.
class FolderReader {
  public:
    struct Options {
        bool recordLeftOut = false;  // keep each left-out entry with its rule
        bool checkReadable = false;  // open each kept file once, to find those that cannot be
    };
    FolderReader(const std::string& root, const ignore& patterns, Options options);
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The folder `rel` ("/"-separated below the root; "" is the root itself).
    FolderWork read(const std::string& rel);

  private:
    Step decide(const os::Directory& dir, FolderWork& work, std::size_t i, const std::string& rel);
    bool matches(const std::string& rel, std::string_view name, bool folder);
    void noteFolder(FolderWork& work, const os::Directory& dir, const std::string& rel,
                    std::string_view name);
    void noteFile(FolderWork& work, const std::string& rel, std::string_view name);
    void tryOpening(FolderWork& work, const os::Directory& dir, const std::string& rel,
                    std::string_view name);

    os::FolderChain folders_;
    const ignore& patterns_;
    const bool record_;
    const bool checkReadable_;
    std::string scratch_;
    std::vector<char> entryBuffer_ = std::vector<char>(64 * 1024);
};

// `rel` and `name` joined by "/" into `out` ("" for the root adds none).
void joinPath(std::string& out, const std::string& rel, std::string_view name);

}  // namespace vesk::scan
