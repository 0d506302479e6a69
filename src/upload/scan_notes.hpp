#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "scan/git_notes.hpp"
#include "scan/unreadable_file.hpp"

namespace vesk::upload {

// One line for each kind of place where git would read the ignore rules otherwise, naming the
// first and counting the others: "web/.gitignore is not read: vesk reads only this folder's
// own .gitignore." Empty when there is none.
std::string noteLines(const std::vector<scan::GitNote>& notes);

// The dry run's line for kept files that cannot be opened, or "" when there are none:
// "Cannot be read (the deploy would stop): secret.txt".
std::string unreadableLine(const std::vector<scan::UnreadableFile>& files);

// Stops a deployment before anything is made when a kept file cannot be opened, naming it and
// the ways out.
Status allReadable(const std::vector<scan::UnreadableFile>& files);

}  // namespace vesk::upload
