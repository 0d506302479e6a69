#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/error.hpp"
#include "os/file_io.hpp"

namespace vesk::os {

enum class EntryKind : std::uint8_t { Folder, Regular, Other, Unknown };

// What a status read tells the scan about an entry (links not followed).
struct EntryStatus {
    EntryKind kind = EntryKind::Other;
    std::int64_t size = 0;
    bool exec = false;
    // The status alone shows that this process may read the file (its permission bits, as the
    // system applies them to this process's user and groups). False where it cannot tell.
    bool readable = false;
};

// The names of one folder, held in one buffer so that a large folder costs few allocations.
class Listing {
  public:
    struct Item {
        std::uint32_t offset;
        std::uint32_t length;
        EntryKind kind;
        bool known;  // the listing gave the entry's whole status, not only its kind
        std::int64_t size;
    };

    void add(std::string_view name, EntryKind kind);
    // An entry whose status came with the listing (Windows' enumeration gives it), so that the
    // walk asks the system nothing more about it.
    void add(std::string_view name, const EntryStatus& status);
    // Puts the entries in ascending byte order of their names.
    void sort();
    std::size_t size() const { return items_.size(); }
    // The name, followed in memory by a NUL so that it can be handed to the system as it is.
    std::string_view name(std::size_t i) const {
        return std::string_view(names_.data() + items_[i].offset, items_[i].length);
    }
    EntryKind kind(std::size_t i) const { return items_[i].kind; }
    // The status the listing gave with the entry; false when it gave only the kind.
    bool status(std::size_t i, EntryStatus& out) const;

  private:
    std::string names_;
    std::vector<Item> items_;
};

// Whether listing a folder gives each entry's whole status (Windows' enumeration does), so that
// a scan asks the system nothing more per file.
bool listingGivesStatus();

// One open folder of the walk. Status reads of its entries go through the open handle, so that
// each costs one system call and no path lookup from the top.
class Directory {
  public:
    // `path` as it appears in error texts; a link is followed only when `followLink` is set.
    static Result<Directory> open(std::string path, bool followLink);
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&&) = delete;
    ~Directory();

    // All entries but "." and "..", unsorted. `scratch` is a buffer the caller keeps for reuse.
    Status list(Listing& out, std::vector<char>& scratch);
    // The status of the entry `name` (a link is reported as such). The error code is returned
    // rather than an Error so that the walk can decide where the failure is reported.
    int status(const char* name, EntryStatus& out) const;
    // Whether `name` (which may hold "/") can be reached from here, links followed.
    bool has(const char* name) const;
    // Whether the entry `name` can be opened for reading as the pack opens it: no error, or the
    // system's reason (permission, or on Windows a program that holds it without sharing).
    // Nothing is read; a link is opened as itself, not followed. This costs an open: where the
    // status shows the file `readable`, there is no need.
    std::error_code readable(const char* name) const;

    // The folder `name` in this one, opened through this one so that no path handed to the
    // system is longer than one name; a link is refused. `path` is the folder's own path, as
    // error texts show it. On failure the system's error code comes back, so that the caller
    // decides which path the error names.
    std::expected<Directory, int> child(const char* name, std::string path) const;
    // Opens the regular file `name` in this folder for reading, as os::openRead does (a link or
    // anything but a regular file is refused with ErrorKind::NotRegularFile). `path` is the
    // file's path as error texts show it.
    Result<os::OpenedFile> openFile(const char* name, const std::string& path) const;

  private:
    explicit Directory(std::string path) : path_(std::move(path)) {}

    std::string path_;
    // The open folder's descriptor where the system lists and reads status through one (on
    // Windows, listing and status go by the folder's path and it stays unused).
    int fd_ = -1;
};

}  // namespace vesk::os
