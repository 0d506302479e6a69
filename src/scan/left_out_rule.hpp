#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scan/ignore.hpp"

namespace vesk::scan {

// Why the scan leaves an entry out.
struct LeftOutRule {
    enum class Kind : std::uint8_t {
        KnownFolder,        // a folder name that is never scanned (node_modules, .git, ...)
        PythonEnvironment,  // a folder "env" holding pyvenv.cfg
        PrivateFile,        // a file name that is never uploaded (.env, *.log, ...)
        Gitignore,          // a pattern of the folder's .gitignore
    };
    Kind kind = Kind::KnownFolder;
    std::size_t pattern = 0;  // for Gitignore: the pattern's index in the folder's ignore

    bool operator==(const LeftOutRule&) const = default;
};

// One entry the scan left out: its "/"-separated path (with "/" after a folder's) and why.
struct LeftOutEntry {
    std::string path;
    LeftOutRule rule;
};

// The rule that leaves out the folder `rel` named `name`, tried in the scan's order, or none.
// `pythonEnvironment` tells whether the folder holds pyvenv.cfg (asked only for "env").
std::optional<LeftOutRule> folderRule(std::string_view name, std::string_view rel,
                                      bool pythonEnvironment, const ignore& patterns);

// The same for the regular file `rel` named `name`.
std::optional<LeftOutRule> fileRule(std::string_view name, std::string_view rel,
                                    const ignore& patterns);

// The rule in the user's words, for the entry named `name`: "a dependency folder the platform
// installs", "private, never uploaded", "named by .gitignore line 3: *.css".
std::string describe(const LeftOutRule& rule, std::string_view name, const ignore& patterns);

}  // namespace vesk::scan
