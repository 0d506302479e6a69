#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/letter_case.hpp"
#include "scan/wildcard.hpp"

namespace vesk::scan {

// A .gitignore line that decides for a path as git reads the rules.
struct GitRule {
    std::string file;  // the .gitignore, "/"-separated below the scanned folder
    std::size_t line = 0;
    std::string text;  // as written
    bool negated = false;
};

// One .gitignore as git reads it: "!" lines bring back, "**" spans folders, patterns are
// relative to the file's own folder. Only what this reading is sure of: a file with a line
// beyond it (leading blanks, "[!" or "[[:" classes, an escaped trailing blank) gives none.
class GitIgnoreFile {
  public:
    // `file` is the .gitignore's path below the scanned folder, for the rules it hands out.
    static std::optional<GitIgnoreFile> parse(std::string_view content, const std::string& file);

    // The last line that matches `rel`, "/"-separated below the file's folder, or none.
    const GitRule* decide(std::string_view rel, bool dir, os::LetterCase letters) const;

  private:
    // A pattern's "/"-separated parts; a part that is "**" (no wildcard) stands for any folders.
    struct Line {
        GitRule rule;
        std::vector<std::optional<Wildcard>> parts;
        bool folderOnly = false;
    };
    static bool matches(const Line& line, const std::vector<std::string_view>& parts,
                        os::LetterCase letters);

    std::vector<Line> lines_;
};

// git's answer for one path, from the .gitignore files of the folders on its way: whether it
// leaves the path out, and the line that decides (for a path brought back, the "!" line that
// did it). Not known when a file on the way is beyond this reading or cannot be read, or a
// folder on the way is a repository of its own.
struct GitVerdict {
    bool known = false;
    bool ignored = false;
    std::optional<GitRule> by;
};

// git's reading of the .gitignore files below `root`, each read once when first needed.
class GitRules {
  public:
    explicit GitRules(std::string root);

    // For the entry `rel` ("/"-separated below the root), a folder when `dir`.
    GitVerdict verdict(std::string_view rel, bool dir);

  private:
    struct Loaded {
        bool known = false;
        std::optional<GitIgnoreFile> file;
    };
    const Loaded& load(const std::string& folder);

    std::string prefix_;
    std::map<std::string, Loaded> loaded_;
};

}  // namespace vesk::scan
