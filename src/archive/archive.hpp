#pragma once

// The archive: tar records in one gzip member, on one thread or several.

#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive_watcher.hpp"
#include "archive/gzip_writer.hpp"
#include "base/error.hpp"
#include "scan/file_list.hpp"

namespace vesk::archive {

// Packs the files, in order, into a new "vesk-upload-*.tar.gz" in the temporary folder: one gzip
// member (compressed as `how` says), a restricted pax tar with one regular-file entry per file
// (mode 0755 or 0644, owner 0, time 0) holding exactly its scanned size. The archive is read back
// only through `watcher`, which hears it open, grow and end, and may read it on another thread
// while it is written (the upload does). The file has no name left in the temporary folder once
// it is open (on Windows it is open delete-on-close): the watcher's own descriptor keeps it, and
// whichever way the run ends, nothing stays on the disk. `onPacked`, when given, hears how many
// bytes of file data are in the archive so far. Returns the archive's size in bytes.
Result<std::int64_t> Pack(const scan::FileList& files, ArchiveWatcher& watcher,
                          const GzipWriter::Options& how = GzipWriter::forThisMachine(),
                          const std::function<void(std::int64_t)>& onPacked = {});

}  // namespace vesk::archive
