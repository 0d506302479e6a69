#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan.hpp"

namespace vesk::scan {

// Where the scan reads ignore rules otherwise than git, which users may expect it to follow:
// what is packed stays as the scan decides; these only tell.
struct GitNote {
    enum class Kind {
        NestedIgnore,   // a .gitignore below the folder, which the scan does not read
        Negation,       // a "!" line, which brings nothing back here
        CrossingStars,  // a "**" that git lets span folders and the scan does not
    };
    Kind kind = Kind::NestedIgnore;
    std::string file;      // the .gitignore, "/"-separated below the scanned folder
    std::size_t line = 0;  // the line's number; 0 for NestedIgnore
    std::string pattern;   // the line as written (trimmed); empty for NestedIgnore
};

// Whether the .gitignore line `text` (as written) holds a "**" that git reads across folders
// and the scan within one name: "a/**/b", or "**/" before a path with a "/" in it. A leading
// "**/" before a plain name, a trailing "/**" and "**" inside a name come out the same.
bool crossesFolders(std::string_view text);

// Every such place the scan met, by kind (nested files, "!" lines, "**" lines), each kind in
// the order met.
std::vector<GitNote> gitNotes(const ScanResult& scan);

}  // namespace vesk::scan
