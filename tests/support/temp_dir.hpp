#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::testing {

// Points the temporary folder at `dir` for the life of the object (POSIX tests: TMPDIR).
class TempDir {
  public:
    explicit TempDir(const std::filesystem::path& dir) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TempDir() {
        if (old_) {
            setenv("TMPDIR", old_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

  private:
    std::optional<std::string> old_;
};

}  // namespace vesk::testing
