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
    if (ec) return fail(fileError("open", path, ec.value()));
    if (st.type() != std::filesystem::file_type::directory)
        return fail(fileError("open", path, ENOTDIR));
    return Directory(std::move(path));
}

Directory::Directory(Directory&& other) noexcept : path_(std::move(other.path_)) {}
Directory::~Directory() = default;

Status Directory::list(Listing& out) {
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::u8path(path_), ec), end;
    if (ec) return fail(fileError("open", path_, ec.value()));
    for (; it != end; it.increment(ec)) {
        if (ec) return fail(fileError("readdirent", path_, ec.value()));
        auto name = it->path().filename().u8string();
        std::error_code sec;
        auto st = it->symlink_status(sec);
        out.add(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                sec ? EntryKind::Unknown : kindOf(st));
    }
    if (ec) return fail(fileError("readdirent", path_, ec.value()));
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

DIR* asDir(void* p) {
    return static_cast<DIR*>(p);
}

}  // namespace

Result<Directory> Directory::open(std::string path, bool followLink) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    int fd;
    while ((fd = ::open(path.c_str(), flags)) < 0 && errno == EINTR) {
    }
    if (fd < 0) return fail(fileError("open", path, errno));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        int code = errno;
        ::close(fd);
        return fail(fileError("open", path, code));
    }
    Directory d(std::move(path));
    d.dir_ = dir;
    return d;
}

Directory::Directory(Directory&& other) noexcept : path_(std::move(other.path_)), dir_(other.dir_) {
    other.dir_ = nullptr;
}

Directory::~Directory() {
    if (dir_ != nullptr) ::closedir(asDir(dir_));
}

Status Directory::list(Listing& out) {
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(asDir(dir_));
        if (e == nullptr) break;
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        out.add(n, kindOfDirent(e->d_type));
    }
    if (errno != 0) return fail(fileError("readdirent", path_, errno));
    return {};
}

int Directory::status(const char* name, EntryStatus& out) const {
    struct stat st;
    if (::fstatat(::dirfd(asDir(dir_)), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    out.kind = kindOfMode(st.st_mode);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.exec = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return 0;
}

bool Directory::has(const char* name) const {
    struct stat st;
    return ::fstatat(::dirfd(asDir(dir_)), name, &st, 0) == 0;
}

#endif

}  // namespace vesk::pack
