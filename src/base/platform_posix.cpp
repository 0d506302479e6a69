/*
 * Answers for a POSIX system what the program asks about names, folders, terminals, random bytes,
 * the browser and standard input. Failures come back as errors, mostly with the system's own text,
 * or as an empty string, zero or false where the return type has no room for one. Reads, waits and
 * random requests that a signal cuts short are begun again. The standard input buffer reads the
 * descriptor directly, so bytes it has taken are gone for any other reader.
 */
#include "base/platform.hpp"
#include "base/terminal.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <sys/random.h>
#else
#include <sys/random.h>
#endif

namespace vesk {

std::string_view osName() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(__FreeBSD__)
    return "freebsd";
#else
    return "linux";
#endif
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // Needs `argc` to be at least 1, or the range would begin after its end.
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Bytes go out as they are written.
void setUpStandardStreams() {}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

namespace {

Error systemError(int code) {
    return Error(std::generic_category().message(code));
}

}  // namespace

std::string SystemPlatform::getenv(std::string_view name) const {
    // A view need not end in a null character, so the C call gets a copy that does.
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? value : "";
}

// The final 1 replaces a value that is already set.
void SystemPlatform::setenv(std::string_view name, std::string_view value) {
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

Result<std::filesystem::path> SystemPlatform::configDir() const {
#if defined(__APPLE__)
    std::string home = getenv("HOME");
    if (home.empty()) return fail("$HOME is not defined");
    return std::filesystem::path(home) / "Library" / "Application Support";
#else
    std::string xdg = getenv("XDG_CONFIG_HOME");
    // A relative value is passed over like an unset one: "conf" leads to $HOME/.config.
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
    struct stat st {};
    // A closed standard input makes fstat fail and counts as no console.
    return fstat(STDIN_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

bool SystemPlatform::stdinIsTerminal() const {
    return isatty(STDIN_FILENO) == 1;
}

bool stdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

int stdoutColumns() {
    struct winsize size {};
    // Zero stands for an unknown width, as when the output is a file or a pipe.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::string SystemPlatform::hostName() const {
    // The call is offered one byte less than the zeroed array, so the name ends in a null even if
    // it was cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

Result<std::filesystem::path> SystemPlatform::executablePath() const {
#if defined(__APPLE__)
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
#if defined(__APPLE__)
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    // The opener runs as a grandchild so that it never lingers as our zombie; a close-on-exec
    // pipe tells whether it could be started at all.
    int report[2];
    // A successful exec closes the write end and the reader sees end of file; a failed one sends
    // its errno through first.
    if (pipe2(report, O_CLOEXEC) != 0) return fail(systemError(errno));
    pid_t child = fork();
    if (child < 0) {
        // Saved before the closes, which may change errno.
        int code = errno;
        close(report[0]);
        close(report[1]);
        return fail(systemError(code));
    }
    if (child == 0) {
        pid_t grandchild = fork();
        // The child leaves at once, so the wait below is short and the grandchild passes to
        // another parent. Status 1 says that the second fork failed.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        // In a session of its own, the opener does not get a Ctrl-C typed at our terminal.
        setsid();
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // Nothing of ours (session or archive files) goes with it.
        for (int fd = 3; fd < 1024; ++fd) {
            // The report pipe must stay open to carry a failure of exec.
            if (fd != report[1]) close(fd);
        }
        // Returns only on failure. No shell is involved, so the address stays one argument
        // whatever it holds.
        execlp(opener, opener, url.c_str(), static_cast<char*>(nullptr));
        int code = errno;
        (void)!write(report[1], &code, sizeof code);
        _exit(127);
    }
    // Our own write end has to go before the read, which would otherwise never see end of file.
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t n;
    // Blocks until the grandchild has either become the opener or reported why it could not.
    while ((n = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("cannot start " + std::string(opener));
    if (n > 0) return fail(std::string("exec: ") + opener + ": " + systemError(code).text());
    return {};
}

Status SystemPlatform::randomBytes(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // May give fewer bytes than asked for, so the loop goes on from `done`.
        ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace vesk

namespace vesk {

namespace {

// Hands out standard input in blocks, reading again only when the last block is used up.
class StdinBuffer final : public std::streambuf {
  public:
    explicit StdinBuffer(std::size_t size) : buffer_(size) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            // A read error ends the input just as end of file does.
            if (n <= 0) return traits_type::eof();
            setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
            return traits_type::to_int_type(*gptr());
        }
    }

  private:
    // Holds the block that the stream's pointers refer to. Its size must be at least 1, since a
    // read of zero bytes would pass for end of input.
    std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<std::streambuf> stdinBuffer(std::size_t size) {
    return std::make_unique<StdinBuffer>(size);
}

}  // namespace vesk
