#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace vesk::update {

// A new file, readable and writable by its owner only, under a name no other file had: the
// folder, the prefix and a random part. It is removed when the object goes away unless kept.
class DownloadFile {
  public:
    static std::expected<DownloadFile, std::error_code> create(const std::filesystem::path& folder,
                                                               std::string_view prefix);
    DownloadFile(DownloadFile&& other) noexcept;
    DownloadFile& operator=(DownloadFile&&) = delete;
    ~DownloadFile();

    const std::filesystem::path& path() const { return path_; }
    Status write(const char* data, std::size_t size);
    // Flushes the file to the disk and closes it.
    Status close();
    // Makes the file executable where the system decides that by permission bits.
    Status makeExecutable();
    // The file stays when the object goes away.
    void keep() { kept_ = true; }

  private:
    DownloadFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace vesk::update
