#include "update/package_install.hpp"

namespace vesk::update {

// No package manager installs vesk.exe: the release is one file that updates itself.
std::optional<std::string> packageUpdateCommand(const std::filesystem::path&) {
    return std::nullopt;
}

}  // namespace vesk::update
