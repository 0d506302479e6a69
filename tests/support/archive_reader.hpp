#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/archive.hpp"
#include "archive/gzip_writer.hpp"
#include "base/error.hpp"
#include "pace/archive_feed.hpp"
#include "scan/file_list.hpp"

// The one way tests read an archive: as the upload does, through the feed, from its first byte
// while it is still being packed.
namespace vesk::testing {

// `n` bytes that do not compress, the same for the same seed.
inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Reads the feed from its first byte to its end on a thread of its own, from the moment it is
// made: the whole archive, or the error that ended it. `join` before looking. Given `take`, each
// piece goes there as it is read (on the reader's thread) instead of into `bytes`.
class FeedReader {
  public:
    using Take = std::function<void(std::string_view piece)>;
    explicit FeedReader(pace::ArchiveFeed& feed, Take take = {});
    ~FeedReader();
    FeedReader(const FeedReader&) = delete;
    FeedReader& operator=(const FeedReader&) = delete;
    void join();

    std::string bytes;
    std::int64_t length = 0;
    std::optional<Error> error;

  private:
    Take take_;
    pace::ArchiveFeed& feed_;
    std::thread thread_;
};

// What packing gave, and the archive as its reader got it.
struct Packed {
    Result<std::int64_t> size = 0;
    std::string bytes;
    std::optional<Error> readError;

    explicit operator bool() const { return size.has_value(); }
    const Error& error() const { return size.error(); }
};

// Packs `files` as `how` says while a reader takes the archive, as a deploy does.
Packed packAndRead(const scan::FileList& files,
                   archive::GzipWriter::Options how = archive::GzipWriter::forThisMachine(),
                   const std::function<void(std::int64_t)>& onPacked = {});

// The data of the gzip member at the start of `gz`; `consumed`, when given, gets its length.
// Throws std::runtime_error where it is not one whole member.
std::string gunzip(const std::string& gz, std::size_t* consumed = nullptr);

// The entries of the gzip-compressed tar `gz`, in archive order, as GNU tar lists them (an
// independent reader of what vesk made); extracted into `into` as well when it is given. The
// archive is written to `scratch` to be read.
std::vector<std::string> tarEntries(const std::string& gz, const std::filesystem::path& scratch,
                                    const std::filesystem::path& into = {});

}  // namespace vesk::testing
