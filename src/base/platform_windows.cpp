#include "base/platform.hpp"
#include "base/terminal.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <bcrypt.h>
#include <shellapi.h>

#include "base/wide.hpp"

namespace vesk {

std::string_view osName() {
    return "windows";
}

// The wide command line rather than a UTF-8 code-page manifest: the manifest needs Windows 10
// 1903 or later (and wine honours it only in part), and the C runtime the program links still
// decodes argv in the ANSI code page whatever the manifest says.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

void setUpStandardStreams() {
    // "\n" stays "\n", as on every other system, and bytes read are bytes sent.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    // The progress line is redrawn with "\r" and an erase-line sequence, which a console acts on
    // only in this mode (Windows 10 and later).
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    std::string plain;
    bool exclusive = false;
    for (const char* c = mode; *c != '\0'; ++c) {
        if (*c == 'x') {
            exclusive = true;
        } else {
            plain += *c;
        }
    }
    if (!exclusive) return _wfopen(systemPath(path).c_str(), widen(plain).c_str());
    // The C runtime's fopen knows no "x": the file is made new by the system, then handed over.
    HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFromWindows(GetLastError());
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, plain.c_str());
    if (file == nullptr) _close(fd);
    return file;
}

std::string SystemPlatform::getenv(std::string_view name) const {
    std::wstring key = widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        DWORD n =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return "";
        if (n < value.size()) {
            value.resize(n);
            return narrow(value);
        }
        value.resize(n);
    }
}

void SystemPlatform::setenv(std::string_view name, std::string_view value) {
    // Through the C runtime, which also sets the process's own block, so that libraries that
    // read either see the value.
    _wputenv_s(widen(name).c_str(), widen(value).c_str());
}

Result<std::filesystem::path> SystemPlatform::configDir() const {
    std::string dir = getenv("AppData");
    if (dir.empty()) return fail("%AppData% is not defined");
    return std::filesystem::path(widen(dir));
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

// The NUL device is no console, so a console here is always someone's keyboard.
bool SystemPlatform::stdinIsTerminal() const {
    return stdinIsConsole();
}

// A console that would print the progress line's sequences as text counts as none.
bool stdoutIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The visible window, not the screen buffer behind it, which is often far wider.
int stdoutColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// The DNS host name, as the system's own tools show it, rather than the upper-case NetBIOS name.
std::string SystemPlatform::hostName() const {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
    return narrow(std::wstring_view(name, size));
}

Result<std::filesystem::path> SystemPlatform::executablePath() const {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return fail("cannot find the running executable");
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

namespace {

// One argument quoted the way CommandLineToArgvW and the C runtime read it back: backslashes
// are literal except before a quote, where they are doubled along with the quote's escape.
std::wstring quoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

Status SystemPlatform::openBrowser(const std::string& url) {
    // No shell in between: the address is one argument, whatever characters it holds.
    std::wstring command = L"rundll32 " + quoteArgument(L"url.dll,FileProtocolHandler") + L" " +
                           quoteArgument(widen(url));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // No handle of ours (session or archive files) is inherited.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si,
                        &pi)) {
        return fail("cannot start rundll32");
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
}

Status SystemPlatform::randomBytes(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done),
                                            chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return fail("BCryptGenRandom failed");
        }
        done += chunk;
    }
    return {};
}

namespace {

HANDLE consoleInput = nullptr;
std::atomic<DWORD> savedMode{0};

// Runs on a thread of its own when Ctrl-C or Ctrl-Break arrives or the console closes: the
// console gets its echo back, then the default handler ends the process.
BOOL WINAPI restoreEcho(DWORD) {
    SetConsoleMode(consoleInput, savedMode.load());
    return FALSE;
}

class WindowsEchoGuard final : public Platform::EchoGuard {
  public:
    WindowsEchoGuard() {
        HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        if (!GetConsoleMode(handle, &mode)) return;
        consoleInput = handle;
        savedMode = mode;
        active_ = SetConsoleCtrlHandler(restoreEcho, TRUE) != 0;
        SetConsoleMode(handle, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~WindowsEchoGuard() override {
        if (consoleInput == nullptr) return;
        SetConsoleMode(consoleInput, savedMode.load());
        if (active_) SetConsoleCtrlHandler(restoreEcho, FALSE);
        // The line typed blind ended without a visible line break.
        DWORD written = 0;
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(out, &mode)) WriteConsoleW(out, L"\n", 1, &written, nullptr);
        consoleInput = nullptr;
    }

  private:
    bool active_ = false;
};

}  // namespace

std::unique_ptr<Platform::EchoGuard> SystemPlatform::echoOff() {
    return std::make_unique<WindowsEchoGuard>();
}

namespace {

// Standard input as bytes. A console is read through its wide interface, so that what is typed
// arrives as UTF-8 whatever the console's code page; Ctrl-Z at the start of a line ends input.
class StdinBuffer final : public std::streambuf {
  public:
    explicit StdinBuffer(std::size_t size) : buffer_(size) {
        handle_ = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        console_ = GetConsoleMode(handle_, &mode) != 0;
    }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ended_) return traits_type::eof();
        if (console_) return fromConsole();
        DWORD n = 0;
        if (!ReadFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &n, nullptr) ||
            n == 0) {
            return traits_type::eof();
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

  private:
    int_type fromConsole() {
        std::wstring wide(buffer_.size() / 4 + 1, L'\0');
        DWORD n = 0;
        if (!ReadConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr) ||
            n == 0) {
            ended_ = true;
            return traits_type::eof();
        }
        wide.resize(n);
        if (wide.front() == L'\x1a') {
            ended_ = true;
            return traits_type::eof();
        }
        if (auto z = wide.find(L'\x1a'); z != std::wstring::npos) {
            wide.resize(z);
            ended_ = true;
        }
        consoleText_ = narrow(wide);
        setg(consoleText_.data(), consoleText_.data(), consoleText_.data() + consoleText_.size());
        return traits_type::to_int_type(*gptr());
    }

    std::vector<char> buffer_;
    std::string consoleText_;
    HANDLE handle_ = nullptr;
    bool console_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<std::streambuf> stdinBuffer(std::size_t size) {
    return std::make_unique<StdinBuffer>(size);
}

}  // namespace vesk
