#pragma once

#include "scan/file.hpp"
#include "scan/file_list.hpp"

namespace vesk::archive {

// Whether the archive gives a kept file mode 0755. Where the system keeps execute bits, the
// file's own mode decides (File::Exec). Where it keeps none (Windows), a file whose content
// begins with "#!" is a script meant to run, and counts as executable: gradlew, mvnw, start.sh.
// `fd` is the file open for reading at its first byte, where it is left.
bool packedExecutable(const scan::File& f, int fd);
// The same for a file that is not open, as the dry run shows it; opened here if need be.
bool packedExecutable(const scan::FileList& files, const scan::File& f);
// Whether the two above look at the content (no execute bits on this system).
bool executableByContent();

}  // namespace vesk::archive
