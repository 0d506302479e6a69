#include "archive/archive.hpp"

#include <algorithm>
#include <memory>

#include "archive/executable.hpp"
#include "archive/gzip_writer.hpp"
#include "archive/tar_writer.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "os/file_io.hpp"
#include "os/folder_chain.hpp"

namespace vesk::archive {
namespace {

// The temporary file until it is handed over; removed if it never is.
struct PendingFile {
    os::TempFile temp;
    ~PendingFile() { os::discard(temp); }
};

// Copies exactly `size` bytes of the open file into the current entry, read straight into the
// compressor's input, and makes sure that they are the bytes of one version of the file: one
// written to while it was read could hand over a torn mix of its old and new content.
Status copyData(TarWriter& tar, GzipWriter& out, const os::OpenedFile& in, const scan::File& f,
                const std::string& path, const std::function<void(std::int64_t)>& onPacked,
                std::int64_t& packed) {
    std::int64_t remaining = std::max<std::int64_t>(f.Size, 0);
    while (remaining > 0) {
        auto room = out.room();
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, room.size()));
        auto got = os::readSome(in.fd, path, room.data(), want);
        if (!got) return fail(got.error());
        if (*got == 0) return fail(Error("EOF", ErrorKind::EndOfFile));
        if (auto counted = tar.placed(*got); !counted) return counted;
        if (auto put = out.commit(*got); !put) return put;
        remaining -= static_cast<std::int64_t>(*got);
        packed += static_cast<std::int64_t>(*got);
        if (onPacked) onPacked(packed);
    }
    auto now = fileStamp(in.fd, path);
    if (!now) return fail(now.error());
    if (*now != in.stamp) {
        return fail(Error("stat " + shownName(path) + ": written to while it was read",
                          ErrorKind::Changed));
    }
    return tar.end();
}

// What happened to one file, said plainly; the cause stays attached.
Error fileFailed(const scan::File& f, const Error& cause) {
    const std::string name = shownName(f.Rel);
    if (cause.is(ErrorKind::Changed)) {
        return Error::wrap(
            name + " changed while it was packed: run vesk deploy again once nothing writes to it",
            cause);
    }
    if (cause.is(ErrorKind::Missing)) {
        return Error::wrap(name + " was removed or moved during the deploy: " + cause.text(),
                           cause);
    }
    if (cause.is(ErrorKind::Denied)) {
        return Error::wrap(
            name + " cannot be read (make it readable, or leave it out in .gitignore): " +
                cause.text(),
            cause);
    }
    // Refused (no longer a regular file), or cut short.
    return Error::wrap(name + ": " + cause.text() + " (did it change while packing?)", cause);
}

// The archive could not be written: a full temporary folder is named, with the way out.
Error archiveFailed(const Error& cause, const std::string& archivePath) {
    if (!cause.is(ErrorKind::NoSpace)) return cause;
    std::string folder = archivePath.substr(0, archivePath.find_last_of("/\\"));
    return Error::wrap(
        format("the temporary folder %s is full (set %s to a folder with room): %s",
               shownName(folder).c_str(), os::kTempFolderVariable, cause.text().c_str()),
        cause);
}

Result<std::int64_t> packInto(const scan::FileList& files, ArchiveWatcher& watcher,
                              GzipWriter::Options how,
                              const std::function<void(std::int64_t)>& onPacked) {
    auto created = os::createTemp("vesk-upload-", ".tar.gz");
    if (!created) return fail(created.error());
    PendingFile pending{*created};
    os::unlinkOpen(pending.temp);
    watcher.opened(pending.temp.fd, pending.temp.path);
    how.onWritten = [&watcher](std::int64_t written) { return watcher.grew(written); };

    auto gzip = GzipWriter::open(pending.temp.fd, pending.temp.path, how);
    if (!gzip) return fail(archiveFailed(gzip.error(), pending.temp.path));

    GzipWriter& out = **gzip;
    TarWriter tar([&out](const char* data, std::size_t n) { return out.write(data, n); });
    std::int64_t packed = 0;
    if (onPacked) onPacked(0);
    // Opened through their folders, so that no depth of folders is too deep to pack.
    os::FolderChain folders(files.abs(""));
    std::string path;  // the file being packed, built in one buffer for all
    for (const scan::File f : files) {
        // The upload failed: the rest would never be sent.
        if (auto wanted = watcher.wanted(); !wanted) return fail(wanted.error());
        files.abs(f.Rel, path);
        auto in = folders.openFile(f.Rel);
        if (!in) {
            // Gone, unreadable, or no longer a regular file (a pipe or a link is refused, not
            // followed) since the scan.
            const Error& e = in.error();
            if (e.is(ErrorKind::NotRegularFile) || e.is(ErrorKind::Missing) ||
                e.is(ErrorKind::Denied)) {
                return fail(fileFailed(f, e));
            }
            return fail(e);
        }
        Status copied = tar.begin(f.Rel, f.Size, packedExecutable(f, in->fd));
        if (copied) copied = copyData(tar, out, *in, f, path, onPacked, packed);
        os::closeFd(in->fd);
        // Whatever the archive's own writing met is the archive's failure, not the file's.
        if (out.failure()) return fail(archiveFailed(*out.failure(), pending.temp.path));
        if (!copied) return fail(fileFailed(f, copied.error()));
    }
    if (auto closed = tar.close(); !closed)
        return fail(archiveFailed(closed.error(), pending.temp.path));
    if (auto finished = out.finish(); !finished)
        return fail(archiveFailed(finished.error(), pending.temp.path));

    return (*gzip)->written();
}

}  // namespace

Result<std::int64_t> Pack(const scan::FileList& files, ArchiveWatcher& watcher,
                          const GzipWriter::Options& how,
                          const std::function<void(std::int64_t)>& onPacked) {
    auto packed = packInto(files, watcher, how, onPacked);
    if (packed) {
        watcher.finished();
    } else {
        watcher.abandon(packed.error());
    }
    return packed;
}

}  // namespace vesk::archive
