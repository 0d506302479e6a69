#include "update/swap.hpp"

#include <system_error>

namespace vesk::update {

namespace {

Error renameError(const std::filesystem::path& from, const std::filesystem::path& to,
                  const std::error_code& ec) {
    return Error("cannot rename " + from.string() + " to " + to.string() + ": " + ec.message());
}

}  // namespace

Status swap(const std::filesystem::path& executable, const std::filesystem::path& newFile) {
    std::filesystem::path old = oldPath(executable);
    std::error_code ec;
    std::filesystem::remove(old, ec);
    if (std::filesystem::rename(executable, old, ec); ec) {
        return fail(renameError(executable, old, ec));
    }
    if (std::filesystem::rename(newFile, executable, ec); ec) {
        Error failed = renameError(newFile, executable, ec);
        std::error_code ignored;
        std::filesystem::rename(old, executable, ignored);
        return fail(failed);
    }
    return {};
}

}  // namespace vesk::update
