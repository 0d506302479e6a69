#pragma once

// The system under the pack: folders opened one name at a time, positioned reads and writes,
// temporary files, cores, CPU time; one file per system.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file_stamp.hpp"

// The few file operations packing needs, on raw descriptors: no stream buffering between the
// file and our own large buffers.
namespace vesk::os {

// Whether files carry execute bits here (false on Windows).
extern const bool kExecuteBits;
// The environment variable that names the temporary folder first.
extern const char* const kTempFolderVariable;

// A file open for reading, and its stamp as it was opened: fileStamp tells later whether it was
// written to since.
struct OpenedFile {
    int fd = -1;
    FileStamp stamp;
};

// Opens `path` for reading; the error reads "open <path>: <reason>". Only a regular file is
// opened, never through a symbolic link: anything else fails with ErrorKind::NotRegularFile.
Result<OpenedFile> openRead(const std::string& path);
// Reads up to `n` bytes; 0 at the end of the file.
Result<std::size_t> readSome(int fd, const std::string& path, void* buffer, std::size_t n);
Status writeAll(int fd, const std::string& path, const void* data, std::size_t n);
// Positioned reads and writes leave the file's own position alone, so that one thread may read
// back what another is still writing.
Result<std::size_t> readAt(int fd, const std::string& path, std::int64_t offset, void* buffer,
                           std::size_t n);
Status writeAllAt(int fd, const std::string& path, std::int64_t offset, const void* data,
                  std::size_t n);
void closeFd(int fd);
// A second descriptor of the same open file, not inherited by child processes.
Result<int> duplicate(int fd, const std::string& path);
// Whether the open file's content begins with `head`; the read position is at the first byte
// before and after.
bool beginsWith(int fd, std::string_view head);

// A new file "<temporary folder>/<prefix>XXXXXX<suffix>", created exclusively, readable and
// writable by the owner only, not inherited by child processes.
struct TempFile {
    int fd = -1;
    std::string path;
    bool named = true;  // false once the name is gone from the folder
};
Result<TempFile> createTemp(const std::string& prefix, const std::string& suffix);
// Takes the file's name out of its folder while it stays open, where the system allows it,
// so that nothing is left on the disk however the process ends.
void unlinkOpen(TempFile& file);
// Closes the file and removes its name if it still has one; errors are ignored.
void discard(TempFile& file);
// Removes the file's name from its folder; errors are ignored.
void removeName(const std::string& path);

// Moves back to the first byte and hands the descriptor over to a stream for reading.
Result<std::FILE*> rewindAsStream(int fd, const std::string& path);

}  // namespace vesk::os
