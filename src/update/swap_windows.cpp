#include "update/swap.hpp"

#include <system_error>

#include <windows.h>

#include "base/platform.hpp"
#include "base/wide.hpp"

namespace vesk::update {

namespace {

Error renameError(const std::filesystem::path& from, const std::filesystem::path& to, DWORD code) {
    return Error("cannot rename " + pathText(from) + " to " + pathText(to) + ": " +
                 windowsError(code).message());
}

bool move(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

// A running program cannot be replaced or removed here, but it can be renamed: it moves aside
// to ".old" (removed by the next start) and the new file takes its name.
Status swap(const std::filesystem::path& executable, const std::filesystem::path& newFile) {
    std::filesystem::path old = oldPath(executable);
    DeleteFileW(systemPath(old).c_str());
    if (!move(executable, old)) return fail(renameError(executable, old, GetLastError()));
    if (!move(newFile, executable)) {
        Error failed = renameError(newFile, executable, GetLastError());
        move(old, executable);
        return fail(failed);
    }
    return {};
}

}  // namespace vesk::update
