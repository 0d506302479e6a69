#include "update/package_install.hpp"

#include "base/quote.hpp"
#include "base/read_file.hpp"

namespace vesk::update {

namespace {

// A command line, not a file to read whole: anything longer is not what a package wrote.
constexpr std::size_t kLimit = 4096;

}  // namespace

// A package installs the program as <prefix>/bin/vesk and the marker as
// <prefix>/lib/vesk/update-command, so that its package manager removes both together, and a
// copy of the program elsewhere (or a test's fake prefix) finds its own marker or none. The
// path /usr/bin alone would not tell a package from a copy put there by hand.
std::optional<std::string> packageUpdateCommand(const std::filesystem::path& executable) {
    const std::filesystem::path marker =
        executable.parent_path().parent_path() / "lib" / "vesk" / "update-command";
    auto text = readWholeFile(marker, kLimit, ReadFile::Links::Follow);
    if (!text) {
        // A marker that is there but cannot be read still says who installed the program.
        if (text.error().kind() == ErrorKind::Missing) return std::nullopt;
        return std::string();
    }
    std::string line = printable(text->substr(0, text->find('\n')));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.pop_back();
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
    return line;
}

}  // namespace vesk::update
