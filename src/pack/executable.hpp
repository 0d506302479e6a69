#pragma once

#include "pack/file.hpp"
#include "pack/file_list.hpp"

namespace vesk::pack {

// Whether the archive gives a kept file mode 0755. Where the system keeps execute bits, the
// file's own mode decides (File::Exec). Where it keeps none (Windows), a file whose content
// begins with "#!" is a script meant to run, and counts as executable: gradlew, mvnw, start.sh.
// `fd` is the file open for reading at its first byte, where it is left.
bool packedExecutable(const File& f, int fd);
// The same for a file that is not open, as the dry run shows it; opened here if need be.
bool packedExecutable(const FileList& files, const File& f);
// Whether the two above look at the content (no execute bits on this system).
bool executableByContent();

}  // namespace vesk::pack
