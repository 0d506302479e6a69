#pragma once

#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace vesk::archive {

// Hears how the archive grows while Pack writes it, so that another thread may read it back as it
// grows (the upload does). Pack calls `opened` first and `finished` or `abandon` last, on its own
// thread; `grew` comes from whichever thread writes the archive's bytes (a deflating thread when
// there are several), one call at a time.
class ArchiveWatcher {
  public:
    virtual ~ArchiveWatcher() = default;
    // The archive's file, open for writing, and the name it was created under.
    virtual void opened(int fd, const std::string& path) = 0;
    // Its length now. An error stops the writing there: nobody wants the rest.
    virtual Status grew(std::int64_t written) = 0;
    // Asked before each file: an error stops the pack with it.
    virtual Status wanted() const = 0;
    // The last byte is written.
    virtual void finished() = 0;
    // The archive will never be finished, for `why`.
    virtual void abandon(const Error& why) = 0;
};

}  // namespace vesk::archive
