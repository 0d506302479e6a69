#include "update/update_state.hpp"

#include <fstream>

namespace vesk::update {

// The profile folder is the user's own; the file takes the folder's permissions.
Status writeState(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) ||
        !file.flush()) {
        return fail("cannot write " + path.string());
    }
    return {};
}

}  // namespace vesk::update
