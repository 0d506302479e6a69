#include "update/update_state.hpp"

#include <cstdio>

#include "base/platform.hpp"

namespace vesk::update {

// The profile folder is the user's own; the file takes the folder's permissions.
Status writeState(const std::filesystem::path& path, std::string_view text) {
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) return fail("cannot write " + pathText(path));
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0) written = false;
    if (!written) return fail("cannot write " + pathText(path));
    return {};
}

}  // namespace vesk::update
