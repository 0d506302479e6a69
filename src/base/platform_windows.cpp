#include "base/platform.hpp"
#include "base/terminal.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include <bcrypt.h>
#include <shellapi.h>
#include <windows.h>
#if defined(__APPLE__)
#endif

namespace vesk {

std::string_view osName() {
    return "windows";
}

namespace {

Error systemError(int code) {
    return Error(std::generic_category().message(code));
}

}  // namespace

std::string SystemPlatform::getenv(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? value : "";
}

void SystemPlatform::setenv(std::string_view name, std::string_view value) {
    _putenv_s(std::string(name).c_str(), std::string(value).c_str());
}

Result<std::filesystem::path> SystemPlatform::configDir() const {
    std::string dir = getenv("AppData");
    if (dir.empty()) return fail("%AppData% is not defined");
    return std::filesystem::path(dir);
}

Result<std::filesystem::path> SystemPlatform::workingDir() const {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (ec) return fail(ec.message());
    return dir;
}

bool SystemPlatform::stdinIsConsole() const {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool stdoutIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::string SystemPlatform::hostName() const {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return "";
    return std::string(name, size);
}

Result<std::filesystem::path> SystemPlatform::executablePath() const {
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    if (n == 0) return fail("cannot find the running executable");
    return std::filesystem::path(std::wstring(buf, n));
}

Status SystemPlatform::openBrowser(const std::string& url) {
    std::string args = "url.dll,FileProtocolHandler " + url;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = "rundll32 " + args;
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &si, &pi)) {
        return fail("cannot start rundll32");
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
#if defined(__APPLE__)
#endif
}

Status SystemPlatform::randomBytes(std::span<std::byte> out) {
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                        static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        return fail("the secure random source failed");
    }
    return {};
}

namespace {

class WindowsEchoGuard final : public Platform::EchoGuard {
  public:
    WindowsEchoGuard() {
        handle_ = GetStdHandle(STD_INPUT_HANDLE);
        if (!GetConsoleMode(handle_, &mode_)) return;
        active_ = true;
        SetConsoleMode(handle_, mode_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~WindowsEchoGuard() override {
        if (active_) SetConsoleMode(handle_, mode_);
    }

  private:
    HANDLE handle_ = nullptr;
    DWORD mode_ = 0;
    bool active_ = false;
};

}  // namespace

std::unique_ptr<Platform::EchoGuard> SystemPlatform::echoOff() {
    return std::make_unique<WindowsEchoGuard>();
}

}  // namespace vesk

namespace vesk {

namespace {

class StdinBuffer final : public std::streambuf {
  public:
    explicit StdinBuffer(std::size_t size) : buffer_(size) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        for (;;) {
            int n = _read(0, buffer_.data(), static_cast<unsigned>(buffer_.size()));
            if (n <= 0) return traits_type::eof();
            setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
            return traits_type::to_int_type(*gptr());
        }
    }

  private:
    std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<std::streambuf> stdinBuffer(std::size_t size) {
    return std::make_unique<StdinBuffer>(size);
}

}  // namespace vesk
