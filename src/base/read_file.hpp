#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <streambuf>
#include <string>

#include "base/error.hpp"
#include "base/file_stamp.hpp"

namespace vesk {

// A regular file open for reading. Opening never waits on a pipe or a device, and what is
// opened is checked to be a regular file: a named pipe, device, socket or folder (and a
// symbolic link, unless links are followed) fails with ErrorKind::NotRegularFile, so that a
// hostile folder can neither stall the run nor lead it outside through a link put there after
// it was looked at. The file is not inherited by child processes.
class ReadFile {
  public:
    enum class Links { Refuse, Follow };

    static Result<ReadFile> open(const std::filesystem::path& path, Links links = Links::Refuse);
    // The same for the entry `name` of the folder open as the descriptor `folder`, where the
    // system opens files relative to an open folder (not on Windows, where walks go by path).
    // `path` is the file's path as error texts show it.
    static Result<ReadFile> openIn(int folder, const char* name, std::string path,
                                   Links links = Links::Refuse);
    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&& other) noexcept;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    ~ReadFile();

    // The size the file had when it was opened.
    std::int64_t size() const { return stamp_.size; }
    // The file's stamp as it was opened.
    const FileStamp& stamp() const { return stamp_; }
    // Reads up to `n` bytes; 0 at the end of the file.
    Result<std::size_t> read(void* buffer, std::size_t n);
    // Hands the open descriptor over to the caller, who closes it.
    int release();

  private:
    ReadFile(int fd, FileStamp stamp, std::string path)
        : fd_(fd), stamp_(stamp), path_(std::move(path)) {}

    int fd_ = -1;
    FileStamp stamp_;
    std::string path_;  // as error texts show it
};

// The whole content of a regular file opened as above; a file that holds more than `limit`
// bytes fails with ErrorKind::TooLarge ("read PATH: larger than N bytes").
Result<std::string> readWholeFile(const std::filesystem::path& path, std::size_t limit,
                                  ReadFile::Links links = ReadFile::Links::Refuse);

// A reading buffer over a ReadFile, for reading it line by line through a std::istream.
class ReadFileBuffer final : public std::streambuf {
  public:
    explicit ReadFileBuffer(ReadFile file) : file_(std::move(file)) {}

  protected:
    int_type underflow() override;

  private:
    ReadFile file_;
    char buffer_[8192];
};

}  // namespace vesk
