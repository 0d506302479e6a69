#include "pack/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#if defined(_WIN32)
#include <filesystem>
#else
#include <locale.h>
#endif

#include "base/format.hpp"
#include "pack/file_io.hpp"
#include "pack/gzip_writer.hpp"

namespace vesk::pack {
namespace {

// Large enough that a typical source file is one read, and big files few.
constexpr std::size_t kReadBuffer = 1024 * 1024;

struct ArchiveFree {
    void operator()(struct archive* a) const { archive_write_free(a); }
};

struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Freeing a tar writer left in the middle of an entry would first pad the rest of that entry
// with zeros; a compressor that refuses further input cuts that short.
struct StopOnFailure {
    GzipWriter* gzip;
    ~StopOnFailure() {
        if (gzip != nullptr) gzip->abandon();
    }
};

la_ssize_t toGzip(struct archive*, void* writer, const void* data, size_t n) {
    auto s = static_cast<GzipWriter*>(writer)->write(data, n);
    return s ? static_cast<la_ssize_t>(n) : -1;
}

// Why the tar writer failed: the compressor's own error when it was the one that failed.
Error tarError(struct archive* a, const GzipWriter& gzip, const char* fallback) {
    if (gzip.failure()) return *gzip.failure();
    const char* text = archive_error_string(a);
    return Error(text != nullptr ? text : fallback);
}

// Names are UTF-8 whatever the process's locale. The tar writer reads names in the thread's
// character set, so for the length of a pack that set is UTF-8; a name that is not valid UTF-8
// is then still stored byte for byte, marked as binary.
class Utf8Names {
  public:
    Utf8Names() {
#if !defined(_WIN32)
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
            locale_ = ::newlocale(LC_CTYPE_MASK, name, locale_t(0));
            if (locale_ != locale_t(0)) break;
        }
        if (locale_ != locale_t(0)) previous_ = ::uselocale(locale_);
#endif
    }
    ~Utf8Names() {
#if !defined(_WIN32)
        if (locale_ != locale_t(0)) {
            ::uselocale(previous_);
            ::freelocale(locale_);
        }
#endif
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

    static void set(archive_entry* entry, const std::string& name) {
#if defined(_WIN32)
        archive_entry_copy_pathname_w(entry, std::filesystem::u8path(name).wstring().c_str());
#else
        archive_entry_copy_pathname(entry, name.c_str());
#endif
    }

  private:
#if !defined(_WIN32)
    locale_t locale_ = locale_t(0);
    locale_t previous_ = locale_t(0);
#endif
};

// The temporary file until it is handed over; removed if it never is.
struct PendingFile {
    io::TempFile temp;
    ~PendingFile() { io::discard(temp); }
};

// Copies exactly `size` bytes of the open file into the current entry.
Status copyData(struct archive* a, const GzipWriter& gzip, int in, const File& f,
                std::vector<char>& buffer) {
    std::int64_t remaining = std::max<std::int64_t>(f.Size, 0);
    while (remaining > 0) {
        std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(remaining, buffer.size()));
        auto got = io::readSome(in, f.Abs, buffer.data(), want);
        if (!got) return fail(got.error());
        if (*got == 0) return fail(Error("EOF", ErrorKind::EndOfFile));
        if (archive_write_data(a, buffer.data(), *got) < 0)
            return fail(tarError(a, gzip, "could not write the archive"));
        remaining -= static_cast<std::int64_t>(*got);
    }
    return {};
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
    if (named_) std::remove(path_.c_str());
    named_ = false;
}

Result<Archive> Pack(const std::vector<File>& files) {
    auto created = io::createTemp("vesk-upload-", ".tar.gz");
    if (!created) return fail(created.error());
    PendingFile pending{*created};
    io::unlinkOpen(pending.temp);

    auto gzip = GzipWriter::open(pending.temp.fd, pending.temp.path);
    if (!gzip) return fail(gzip.error());

    Utf8Names utf8;
    std::unique_ptr<struct archive, ArchiveFree> tar(archive_write_new());
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    if (!tar || !entry) return fail("could not start the tar writer");
    // No blocking: the stream ends right after the end-of-archive marker, and file data reaches
    // the compressor without another copy.
    if (archive_write_set_format_pax_restricted(tar.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(tar.get(), 0) != ARCHIVE_OK ||
        archive_write_open2(tar.get(), gzip->get(), nullptr, toGzip, nullptr, nullptr) !=
            ARCHIVE_OK) {
        return fail(tarError(tar.get(), **gzip, "could not start the tar writer"));
    }

    StopOnFailure stop{gzip->get()};
    std::vector<char> buffer(kReadBuffer);
    for (const File& f : files) {
        auto in = io::openRead(f.Abs);
        if (!in) {
            // A file that became a pipe or a link since the scan is refused, not followed.
            if (!in.error().is(ErrorKind::NotRegularFile)) return fail(in.error());
            return fail(Error::wrap(format("%s: %s (did it change while packing?)", f.Rel.c_str(),
                                           in.error().text().c_str()),
                                    in.error()));
        }

        archive_entry_clear(entry.get());
        Utf8Names::set(entry.get(), f.Rel);
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), f.Exec ? 0755 : 0644);
        archive_entry_set_size(entry.get(), std::max<std::int64_t>(f.Size, 0));

        Status copied;
        if (archive_write_header(tar.get(), entry.get()) < ARCHIVE_WARN) {
            copied = fail(tarError(tar.get(), **gzip, "could not write the entry header"));
        } else {
            copied = copyData(tar.get(), **gzip, *in, f, buffer);
        }
        io::closeFd(*in);
        if (!copied) {
            return fail(Error::wrap(format("%s: %s (did it change while packing?)", f.Rel.c_str(),
                                           copied.error().text().c_str()),
                                    copied.error()));
        }
    }

    if (archive_write_close(tar.get()) != ARCHIVE_OK) {
        return fail(tarError(tar.get(), **gzip, "could not finish the archive"));
    }
    if (auto finished = (*gzip)->finish(); !finished) return fail(finished.error());
    stop.gzip = nullptr;

    auto stream = io::rewindAsStream(pending.temp.fd, pending.temp.path);
    if (!stream) return fail(stream.error());

    Archive archive(*stream, (*gzip)->written(), pending.temp.path, pending.temp.named);
    pending.temp.fd = -1;  // now closed through the stream
    pending.temp.named = false;
    return archive;
}

}  // namespace vesk::pack
