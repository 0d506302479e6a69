#include "os/directory.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/read_file.hpp"
#include "os/fs_error.hpp"

namespace vesk::os {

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

// Who this process is, as the system checks permission bits: its user, group and other groups.
struct Credentials {
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
};

const Credentials& credentials() {
    static const Credentials me = [] {
        Credentials c{::geteuid(), ::getegid(), {}};
        int n = ::getgroups(0, nullptr);
        if (n > 0) {
            c.groups.resize(static_cast<std::size_t>(n));
            n = ::getgroups(n, c.groups.data());
            c.groups.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        return c;
    }();
    return me;
}

// The bits that apply to this process say it may read: the owner's for its owner, else the
// group's for a member, else the others'. (Root may read more; an open tells.)
bool readableByBits(const struct stat& st) {
    const Credentials& me = credentials();
    if (st.st_uid == me.user) return (st.st_mode & S_IRUSR) != 0;
    if (st.st_gid == me.group ||
        std::find(me.groups.begin(), me.groups.end(), st.st_gid) != me.groups.end())
        return (st.st_mode & S_IRGRP) != 0;
    return (st.st_mode & S_IROTH) != 0;
}

bool dots(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

}  // namespace

bool listingGivesStatus() {
    return false;
}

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

std::expected<Directory, int> Directory::child(const char* name, std::string path) const {
    int fd;
    while ((fd = ::openat(fd_, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)) < 0 &&
           errno == EINTR) {
    }
    if (fd < 0) return std::unexpected(errno);
    Directory d(std::move(path));
    d.fd_ = fd;
    return d;
}

Result<os::OpenedFile> Directory::openFile(const char* name, const std::string& path) const {
    auto file = ReadFile::openIn(fd_, name, path);
    if (!file) return fail(file.error());
    FileStamp stamp = file->stamp();
    return os::OpenedFile{file->release(), stamp};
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
    out.readable = readableByBits(st);
    return 0;
}

bool Directory::has(const char* name) const {
    struct stat st;
    return ::fstatat(fd_, name, &st, 0) == 0;
}

std::error_code Directory::readable(const char* name) const {
    int fd;
    // Without waiting: a pipe put in the file's place must not stall the scan.
    while ((fd = ::openat(fd_, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)) <
               0 &&
           errno == EINTR) {
    }
    if (fd < 0) {
        // A link is not followed, and so it is not unreadable either.
        if (errno == ELOOP) return {};
        return {errno, std::generic_category()};
    }
    ::close(fd);
    return {};
}

}  // namespace vesk::os
