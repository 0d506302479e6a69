#include "base/read_file.hpp"

#include <algorithm>
#include <utility>

namespace vesk {

ReadFile::ReadFile(ReadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), stamp_(other.stamp_), path_(std::move(other.path_)) {}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed by the system's own destructor as this call returns.
        ReadFile old(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
        stamp_ = other.stamp_;
        path_ = std::move(other.path_);
    }
    return *this;
}

Result<std::string> readWholeFile(const std::filesystem::path& path, std::size_t limit,
                                  ReadFile::Links links) {
    auto file = ReadFile::open(path, links);
    if (!file) return std::unexpected(file.error());
    std::string text;
    // The size read at opening is only a hint: the file may grow while it is read.
    if (file->size() > 0) {
        text.reserve(static_cast<std::size_t>(
            std::min<std::int64_t>(file->size(), static_cast<std::int64_t>(limit) + 1)));
    }
    char chunk[8192];
    for (;;) {
        // One byte beyond the limit is asked for, to tell a file of exactly `limit` bytes from
        // a larger one.
        std::size_t left = limit - text.size();
        auto got = file->read(chunk, left >= sizeof chunk ? sizeof chunk : left + 1);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return text;
        text.append(chunk, *got);
        if (text.size() > limit) {
            return fail(
                Error("read " + path.string() + ": larger than " + std::to_string(limit) + " bytes",
                      ErrorKind::TooLarge));
        }
    }
}

ReadFileBuffer::int_type ReadFileBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    auto got = file_.read(buffer_, sizeof buffer_);
    // A failed read ends the text where it stands, as the end of the file would.
    if (!got || *got == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + *got);
    return traits_type::to_int_type(*gptr());
}

}  // namespace vesk
