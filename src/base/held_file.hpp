#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace vesk {

// A file that runs of the program hand over to one another: the run that makes it holds it until
// it lets go, and another run takes it over only when nobody holds it any more, because its maker
// was killed. The hold is the system's lock on the open file (flock here, an open shared with
// nobody on Windows), which the system lets go of however the holder ends.
class HeldFile {
  public:
    // Makes the file at `path` anew, readable and writable by its owner only from the start, and
    // holds it. A name that exists already gives std::errc::file_exists.
    static std::expected<HeldFile, std::error_code> create(const std::filesystem::path& path);
    // Holds the regular file at `path` when nobody does; nothing when another run holds it or
    // there is no regular file of that name (a link is never followed).
    static std::optional<HeldFile> take(const std::filesystem::path& path);

    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Lets go of the file; its name stays.
    ~HeldFile();

    const std::filesystem::path& path() const { return path_; }

    // Writes `data` after what was written before.
    Status write(std::string_view data);
    // Writes what the file holds through to the disk.
    Status sync();
    // The whole file from its start; an error of kind TooLarge past `limit` bytes.
    Result<std::string> read(std::size_t limit);
    // Renames the file to `target`, replacing a file there, and goes on holding it.
    Status moveTo(const std::filesystem::path& target);
    // Removes the file's name.
    Status remove();

  private:
    HeldFile(std::filesystem::path path, std::intptr_t handle)
        : path_(std::move(path)), handle_(handle) {}
    void close();

    std::filesystem::path path_;
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
};

// Makes the folder `path` (its parent must exist) readable by its owner only from the start.
// False when it existed already.
Result<bool> makeOwnerFolder(const std::filesystem::path& path);

}  // namespace vesk
