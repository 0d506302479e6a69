#include "pack/directory.hpp"

#include <algorithm>
#include <cerrno>

#include "pack/fs_error.hpp"

#if defined(_WIN32)
#include <filesystem>
#include <system_error>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk::pack {

void Listing::add(std::string_view name, EntryKind kind) {
    items_.push_back(
        {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), kind});
    names_.append(name);
    names_.push_back('\0');
}

void Listing::sort() {
    std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
        return std::string_view(names_.data() + a.offset, a.length) <
               std::string_view(names_.data() + b.offset, b.length);
    });
}

#if defined(_WIN32)

namespace {

EntryKind kindOf(const std::filesystem::file_status& st) {
    switch (st.type()) {
        case std::filesystem::file_type::directory:
            return EntryKind::Folder;
        case std::filesystem::file_type::regular:
            return EntryKind::Regular;
        default:
            return EntryKind::Other;
    }
}

}  // namespace

Result<Directory> Directory::open(std::string path, bool followLink) {
    std::error_code ec;
    auto st =
        followLink ? std::filesystem::status(path, ec) : std::filesystem::symlink_status(path, ec);
    if (ec) return fail(fileError("open", path, ec));
    if (st.type() != std::filesystem::file_type::directory)
        return fail(fileError("open", path, ENOTDIR));
    return Directory(std::move(path));
}

Directory::Directory(Directory&& other) noexcept : path_(std::move(other.path_)) {}
Directory::~Directory() = default;

Status Directory::list(Listing& out, std::vector<char>&) {
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::u8path(path_), ec), end;
    if (ec) return fail(fileError("open", path_, ec));
    for (; it != end; it.increment(ec)) {
        if (ec) return fail(fileError("readdirent", path_, ec));
        auto name = it->path().filename().u8string();
        std::error_code sec;
        auto st = it->symlink_status(sec);
        out.add(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                sec ? EntryKind::Unknown : kindOf(st));
    }
    if (ec) return fail(fileError("readdirent", path_, ec));
    return {};
}

int Directory::status(const char* name, EntryStatus& out) const {
    std::error_code ec;
    auto p = std::filesystem::u8path(path_) / std::filesystem::u8path(name);
    auto st = std::filesystem::symlink_status(p, ec);
    if (ec) return ec.value();
    out.kind = kindOf(st);
    out.exec = false;  // no execute bits on this system
    out.size = 0;
    if (out.kind == EntryKind::Regular) {
        auto size = std::filesystem::file_size(p, ec);
        if (ec) return ec.value();
        out.size = static_cast<std::int64_t>(size);
    }
    return 0;
}

bool Directory::has(const char* name) const {
    std::error_code ec;
    auto type =
        std::filesystem::status(std::filesystem::u8path(path_) / std::filesystem::u8path(name), ec)
            .type();
    return !ec && type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

#else

namespace {

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISREG(mode)) return EntryKind::Regular;
    return EntryKind::Other;
}

EntryKind kindOfDirent(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return EntryKind::Folder;
        case DT_REG:
            return EntryKind::Regular;
        case DT_UNKNOWN:
            return EntryKind::Unknown;
        default:
            return EntryKind::Other;
    }
}

bool dots(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

}  // namespace

Result<Directory> Directory::open(std::string path, bool followLink) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    int fd;
    while ((fd = ::open(path.c_str(), flags)) < 0 && errno == EINTR) {
    }
    if (fd < 0) return fail(fileError("open", path, errno));
    Directory d(std::move(path));
    d.fd_ = fd;
    return d;
}

Directory::Directory(Directory&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
}

Directory::~Directory() {
    if (fd_ >= 0) ::close(fd_);
}

#if defined(__linux__)

// Straight from the kernel into the caller's buffer: a stream over the folder would cost a
// status read and two more system calls per folder.
Status Directory::list(Listing& out, std::vector<char>& scratch) {
    for (;;) {
        ssize_t n = ::getdents64(fd_, scratch.data(), scratch.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(fileError("readdirent", path_, errno));
        }
        if (n == 0) return {};
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(scratch.data() + at);
            at += e->d_reclen;
            if (!dots(e->d_name)) out.add(e->d_name, kindOfDirent(e->d_type));
        }
    }
}

#else

Status Directory::list(Listing& out, std::vector<char>&) {
    // The stream takes its own descriptor so that ours stays usable for status reads.
    int dup = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return fail(fileError("readdirent", path_, errno));
    DIR* dir = ::fdopendir(dup);
    if (dir == nullptr) {
        int code = errno;
        ::close(dup);
        return fail(fileError("readdirent", path_, code));
    }
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) break;
        if (!dots(e->d_name)) out.add(e->d_name, kindOfDirent(e->d_type));
    }
    int code = errno;
    ::closedir(dir);
    if (code != 0) return fail(fileError("readdirent", path_, code));
    return {};
}

#endif

int Directory::status(const char* name, EntryStatus& out) const {
    struct stat st;
    if (::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    out.kind = kindOfMode(st.st_mode);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.exec = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return 0;
}

bool Directory::has(const char* name) const {
    struct stat st;
    return ::fstatat(fd_, name, &st, 0) == 0;
}

#endif

}  // namespace vesk::pack
