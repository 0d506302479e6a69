#include "base/platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <sys/random.h>
#else
#include <sys/random.h>
#endif
#endif

namespace vesk {

std::string_view osName() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "darwin";
#elif defined(__FreeBSD__)
    return "freebsd";
#else
    return "linux";
#endif
}

std::string_view archName() {
#if defined(__x86_64__) || defined(_M_X64)
    return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "386";
#else
    return "unknown";
#endif
}

namespace {

Error systemError(int code) { return Error(std::generic_category().message(code)); }

}  // namespace

std::string SystemPlatform::getenv(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? value : "";
}

void SystemPlatform::setenv(std::string_view name, std::string_view value) {
#if defined(_WIN32)
    _putenv_s(std::string(name).c_str(), std::string(value).c_str());
#else
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
#endif
}

Result<std::filesystem::path> SystemPlatform::configDir() const {
#if defined(_WIN32)
    std::string dir = getenv("AppData");
    if (dir.empty()) return fail("%AppData% is not defined");
    return std::filesystem::path(dir);
#elif defined(__APPLE__)
    std::string home = getenv("HOME");
    if (home.empty()) return fail("$HOME is not defined");
    return std::filesystem::path(home) / "Library" / "Application Support";
#else
    std::string xdg = getenv("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg);
    std::string home = getenv("HOME");
    if (home.empty()) return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
    return std::filesystem::path(home) / ".config";
#endif
}

Result<std::filesystem::path> SystemPlatform::workingDir() const {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (ec) return fail(ec.message());
    return dir;
}

bool SystemPlatform::stdinIsConsole() const {
#if defined(_WIN32)
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
    struct stat st {};
    return fstat(STDIN_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
#endif
}

std::string SystemPlatform::hostName() const {
#if defined(_WIN32)
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return "";
    return std::string(name, size);
#else
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
#endif
}

Result<std::filesystem::path> SystemPlatform::executablePath() const {
#if defined(_WIN32)
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    if (n == 0) return fail("cannot find the running executable");
    return std::filesystem::path(std::wstring(buf, n));
#elif defined(__APPLE__)
    char buf[4096];
    uint32_t size = sizeof buf;
    if (_NSGetExecutablePath(buf, &size) != 0) return fail("cannot find the running executable");
    return std::filesystem::path(buf);
#else
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("readlink /proc/self/exe: " + ec.message());
    return path;
#endif
}

Status SystemPlatform::openBrowser(const std::string& url) {
#if defined(_WIN32)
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
#else
#if defined(__APPLE__)
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    // The opener runs as a grandchild so that it never lingers as our zombie; a close-on-exec
    // pipe tells whether it could be started at all.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return fail(systemError(errno));
    pid_t child = fork();
    if (child < 0) {
        int code = errno;
        close(report[0]);
        close(report[1]);
        return fail(systemError(code));
    }
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        setsid();
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // Nothing of ours (session or archive files) goes with it.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != report[1]) close(fd);
        }
        execlp(opener, opener, url.c_str(), static_cast<char*>(nullptr));
        int code = errno;
        (void)!write(report[1], &code, sizeof code);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t n;
    while ((n = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("cannot start " + std::string(opener));
    if (n > 0) return fail(std::string("exec: ") + opener + ": " + systemError(code).text());
    return {};
#endif
}

Status SystemPlatform::randomBytes(std::span<std::byte> out) {
#if defined(_WIN32)
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        return fail("the secure random source failed");
    }
    return {};
#else
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
#endif
}

namespace {

#if !defined(_WIN32)
struct termios savedTerminal;
struct sigaction previousInt, previousTerm, previousHup;

void restoreAndDie(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    signal(sig, SIG_DFL);
    raise(sig);
}

class PosixEchoGuard final : public Platform::EchoGuard {
public:
    PosixEchoGuard() {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        active_ = true;
        struct sigaction action {};
        action.sa_handler = restoreAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt);
        sigaction(SIGTERM, &action, &previousTerm);
        sigaction(SIGHUP, &action, &previousHup);
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // TCSANOW: lines typed ahead must not be thrown away.
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~PosixEchoGuard() override {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
        sigaction(SIGHUP, &previousHup, nullptr);
    }

private:
    bool active_ = false;
};
#else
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
#endif

}  // namespace

std::unique_ptr<Platform::EchoGuard> SystemPlatform::echoOff() {
#if defined(_WIN32)
    return std::make_unique<WindowsEchoGuard>();
#else
    return std::make_unique<PosixEchoGuard>();
#endif
}

Result<std::string> randomHex(Platform& platform, std::size_t n) {
    std::string bytes(n, '\0');
    if (auto s = platform.randomBytes(std::as_writable_bytes(std::span(bytes))); !s) {
        return std::unexpected(s.error());
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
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
#if defined(_WIN32)
            int n = _read(0, buffer_.data(), static_cast<unsigned>(buffer_.size()));
#else
            ssize_t n = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
#endif
            if (n <= 0) return traits_type::eof();
            setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
            return traits_type::to_int_type(*gptr());
        }
    }

private:
    std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<std::streambuf> stdinBuffer(std::size_t size) { return std::make_unique<StdinBuffer>(size); }

}  // namespace vesk
