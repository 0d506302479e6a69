#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "archive_reader.hpp"
#include "process.hpp"

// Kept apart from the reader, which the benchmarks build without the process runner.
namespace vesk::testing {

std::vector<std::string> tarEntries(const std::string& gz, const std::filesystem::path& scratch,
                                    const std::filesystem::path& into) {
    const std::filesystem::path archive = scratch / "received.tar.gz";
    std::ofstream(archive, std::ios::binary) << gz;
    Launch list;
    list.program = "/usr/bin/tar";
    list.args = {"-tzf", archive.string()};
    // Names outside ASCII are listed as their bytes only in a UTF-8 locale (else as octal escapes).
    list.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    auto r = runPiped(list);
    EXPECT_EQ(r.status, 0) << r.err;
    if (!into.empty()) {
        std::filesystem::create_directories(into);
        list.args = {"-xzf", archive.string(), "-C", into.string()};
        EXPECT_EQ(runPiped(list).status, 0);
    }
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
}

}  // namespace vesk::testing
