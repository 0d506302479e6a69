#include "pack/archive.hpp"

#include <algorithm>
#include <memory>

#include "base/format.hpp"
#include "pack/executable.hpp"
#include "pack/file_io.hpp"
#include "pack/folder_chain.hpp"
#include "pack/gzip_writer.hpp"
#include "pack/tar_writer.hpp"

namespace vesk::pack {
namespace {

// The temporary file until it is handed over; removed if it never is.
struct PendingFile {
    io::TempFile temp;
    ~PendingFile() { io::discard(temp); }
};

// Copies exactly `size` bytes of the open file into the current entry, read straight into the
// compressor's input.
Status copyData(TarWriter& tar, GzipWriter& out, int in, const File& f, const std::string& path,
                const std::function<void(std::int64_t)>& onPacked, std::int64_t& packed) {
    std::int64_t remaining = std::max<std::int64_t>(f.Size, 0);
    while (remaining > 0) {
        auto room = out.room();
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, room.size()));
        auto got = io::readSome(in, path, room.data(), want);
        if (!got) return fail(got.error());
        if (*got == 0) return fail(Error("EOF", ErrorKind::EndOfFile));
        if (auto counted = tar.placed(*got); !counted) return counted;
        if (auto put = out.commit(*got); !put) return put;
        remaining -= static_cast<std::int64_t>(*got);
        packed += static_cast<std::int64_t>(*got);
        if (onPacked) onPacked(packed);
    }
    return tar.end();
}

// Refused, failed or cut short: the entry's name says which file, the cause stays attached.
Error changed(const File& f, const Error& cause) {
    return Error::wrap(format("%.*s: %s (did it change while packing?)",
                              static_cast<int>(f.Rel.size()), f.Rel.data(), cause.text().c_str()),
                       cause);
}

}  // namespace

Archive::Archive(Archive&& other) noexcept
    : file_(other.file_), size_(other.size_), path_(std::move(other.path_)), named_(other.named_) {
    other.file_ = nullptr;
    other.named_ = false;
}

Archive& Archive::operator=(Archive&& other) noexcept {
    if (this != &other) {
        close();
        file_ = other.file_;
        size_ = other.size_;
        path_ = std::move(other.path_);
        named_ = other.named_;
        other.file_ = nullptr;
        other.named_ = false;
    }
    return *this;
}

Archive::~Archive() {
    close();
}

void Archive::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (named_) io::removeName(path_);
    named_ = false;
}

Result<Archive> packInto(const FileList& files, const std::function<void(std::int64_t)>& onPacked,
                         GzipWriter::Options how, ArchiveFeed* feed) {
    auto created = io::createTemp("vesk-upload-", ".tar.gz");
    if (!created) return fail(created.error());
    PendingFile pending{*created};
    io::unlinkOpen(pending.temp);
    if (feed != nullptr) {
        feed->opened(pending.temp.fd, pending.temp.path);
        how.onWritten = [feed](std::int64_t written) { return feed->grew(written); };
        how.pace = feed;
    }

    auto gzip = GzipWriter::open(pending.temp.fd, pending.temp.path, how);
    if (!gzip) return fail(gzip.error());

    GzipWriter& out = **gzip;
    TarWriter tar([&out](const char* data, std::size_t n) { return out.write(data, n); });
    std::int64_t packed = 0;
    if (onPacked) onPacked(0);
    // Opened through their folders, so that no depth of folders is too deep to pack.
    FolderChain folders(files);
    std::string path;  // the file being packed, built in one buffer for all
    for (const File f : files) {
        // The upload failed: the rest would never be sent.
        if (feed != nullptr && !feed->wanted()) return fail(feed->wanted().error());
        files.abs(f.Rel, path);
        auto in = folders.openFile(f.Rel);
        if (!in) {
            // A file that became a pipe or a link since the scan is refused, not followed.
            if (!in.error().is(ErrorKind::NotRegularFile)) return fail(in.error());
            return fail(changed(f, in.error()));
        }
        Status copied = tar.begin(f.Rel, f.Size, packedExecutable(f, *in));
        if (copied) copied = copyData(tar, out, *in, f, path, onPacked, packed);
        io::closeFd(*in);
        if (!copied) return fail(changed(f, copied.error()));
    }
    if (auto closed = tar.close(); !closed) return fail(closed.error());
    if (auto finished = out.finish(); !finished) return fail(finished.error());

    auto stream = io::rewindAsStream(pending.temp.fd, pending.temp.path);
    if (!stream) return fail(stream.error());

    Archive archive(*stream, (*gzip)->written(), pending.temp.path, pending.temp.named);
    pending.temp.fd = -1;  // now closed through the stream
    pending.temp.named = false;
    return archive;
}

Result<Archive> Pack(const FileList& files, const std::function<void(std::int64_t)>& onPacked,
                     const GzipWriter::Options& how, ArchiveFeed* feed) {
    auto packed = packInto(files, onPacked, how, feed);
    if (feed != nullptr) {
        if (packed) {
            feed->finished();
        } else {
            feed->abandon(packed.error());
        }
    }
    return packed;
}

}  // namespace vesk::pack
