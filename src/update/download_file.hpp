#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace vesk::update {

// The file a download is written to, in the folder of the program it is to replace. It gets its
// name (the prefix and a random part) only once it is whole where the system allows (Linux: an
// unnamed file linked in at the end), so that a run killed midway leaves nothing behind; where it
// is named from the start, it is held (see HeldFile) so that the next start of another run, which
// removes what killed downloads left, leaves it alone. Readable and writable by its owner only
// until it is made executable. The name goes with the object unless kept.
class DownloadFile {
  public:
    static std::expected<DownloadFile, std::error_code> create(const std::filesystem::path& folder,
                                                               std::string_view prefix);
    DownloadFile(DownloadFile&& other) noexcept;
    DownloadFile& operator=(DownloadFile&&) = delete;
    ~DownloadFile();

    // The file's name; empty until it has one.
    const std::filesystem::path& path() const { return path_; }
    Status write(const char* data, std::size_t size);
    // Writes what the file holds through to the disk.
    Status sync();
    // Makes the file executable where the system decides that by permission bits, and gives it
    // its name when it has none yet. It stays held until the object goes.
    Status publish();
    // The name stays when the object goes (it was renamed into the program's place).
    void keep() { kept_ = true; }

  private:
    DownloadFile(std::filesystem::path folder, std::string prefix, std::filesystem::path path,
                 int fd)
        : folder_(std::move(folder)), prefix_(std::move(prefix)), path_(std::move(path)), fd_(fd) {}

    std::filesystem::path folder_;
    std::string prefix_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace vesk::update
