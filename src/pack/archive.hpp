#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "pack/archive_feed.hpp"
#include "pack/file_list.hpp"
#include "pack/gzip_writer.hpp"

namespace vesk::pack {

// The upload archive: a gzip-compressed tar in a temporary file, open for reading from its
// first byte. It closes and removes itself when it goes out of scope. On Unix the file has no
// name left in the temporary folder by the time Pack returns, and on Windows it is open
// delete-on-close, so an interrupted, killed or crashed run leaves nothing behind.
class Archive {
  public:
    Archive(Archive&& other) noexcept;
    Archive& operator=(Archive&& other) noexcept;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive();

    // The open file, positioned at its first byte when Pack returns it.
    std::FILE* file() const { return file_; }
    // Its size on disk in bytes.
    std::int64_t size() const { return size_; }
    // The name it was created under (already removed where the system allows).
    const std::string& path() const { return path_; }

    // Closes the file and removes it from the disk; errors are ignored. Safe to call twice.
    void close();

  private:
    friend Result<Archive> packInto(const FileList& files,
                                    const std::function<void(std::int64_t)>& onPacked,
                                    GzipWriter::Options how, ArchiveFeed* feed);
    Archive(std::FILE* file, std::int64_t size, std::string path, bool named)
        : file_(file), size_(size), path_(std::move(path)), named_(named) {}

    std::FILE* file_ = nullptr;
    std::int64_t size_ = 0;
    std::string path_;
    bool named_ = false;  // the name is still in the folder and must be removed on close
};

// Packs the files, in order, into a new "vesk-upload-*.tar.gz" in the temporary folder: one
// gzip member (compressed as `how` says), a restricted pax tar with one regular-file entry per file
// (mode 0755 or 0644, owner 0, time 0) holding exactly its scanned size. On failure nothing is
// left. `onPacked`, when given, hears how many bytes of file data are in the archive so far.
// With a `feed`, another thread may read the archive back while it is being written; the feed
// then also paces the deflating (with more than one thread), and hears how Pack ended.
Result<Archive> Pack(const FileList& files, const std::function<void(std::int64_t)>& onPacked = {},
                     const GzipWriter::Options& how = GzipWriter::forThisMachine(),
                     ArchiveFeed* feed = nullptr);

}  // namespace vesk::pack
