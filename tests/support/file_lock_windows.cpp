#include "file_lock.hpp"

#include <windows.h>

namespace vesk::testing {

namespace {

class HeldFile final : public FileLock {
  public:
    explicit HeldFile(HANDLE handle) : handle_(handle) {}
    ~HeldFile() override { CloseHandle(handle_); }

  private:
    HANDLE handle_;
};

}  // namespace

std::unique_ptr<FileLock> lockFile(const std::filesystem::path& path) {
    // No share flags: every other open of the file fails with a sharing violation.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<HeldFile>(handle);
}

}  // namespace vesk::testing
