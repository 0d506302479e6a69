#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vesk {

// The operating-system name and processor name the program was built for, as Go names them.
std::string_view osName();
std::string_view archName();

// Everything the program asks of the operating system. The real implementation is the only
// code that makes system calls for these; tests substitute their own.
class Platform {
  public:
    virtual ~Platform() = default;

    // The value of an environment variable; empty when it is not set.
    virtual std::string getenv(std::string_view name) const = 0;
    // Sets an environment variable for the rest of the run.
    virtual void setenv(std::string_view name, std::string_view value) = 0;

    // The user's configuration folder (not the program's own folder inside it).
    virtual Result<std::filesystem::path> configDir() const = 0;
    virtual Result<std::filesystem::path> workingDir() const = 0;
    // Whether standard input is a console (a character device).
    virtual bool stdinIsConsole() const = 0;
    // Whether standard input is a terminal someone types at, not merely a character device such
    // as /dev/null, whose end of input is nobody's answer.
    virtual bool stdinIsTerminal() const { return stdinIsConsole(); }
    // The computer's host name; empty when it cannot be read.
    virtual std::string hostName() const = 0;
    // The running executable's path as the system reports it (links not resolved).
    virtual Result<std::filesystem::path> executablePath() const = 0;
    // Starts the user's browser on `url` without waiting for it.
    virtual Status openBrowser(const std::string& url) = 0;
    // Fills `out` from the system's secure random source.
    virtual Status randomBytes(std::span<std::byte> out) = 0;

    // What lasts until it is destroyed.
    class Guard {
      public:
        virtual ~Guard() = default;
    };
    using EchoGuard = Guard;

    // Turns the console's echo off until the returned guard is destroyed. Every signal that
    // ends the run gives the console its echo back first; a suspended run (Ctrl-Z) gives it
    // back while it waits and hides the input again when it goes on. Does nothing when
    // standard input is not a console.
    virtual std::unique_ptr<EchoGuard> echoOff() = 0;

    // While the returned guard lives, the first Ctrl-C does not end the run: it is recorded for
    // `interrupted` and cuts the clock's sleep short. A second Ctrl-C ends the run as usual.
    virtual std::unique_ptr<Guard> catchInterrupt() = 0;
    // Whether Ctrl-C was pressed since catchInterrupt.
    virtual bool interrupted() const = 0;

    // While the returned guard lives, a signal that ends the run (Ctrl-C, termination, hang-up)
    // first removes the file at `path`.
    virtual std::unique_ptr<Guard> removeOnSignal(const std::filesystem::path& path) = 0;

    // While the returned guard lives, a signal that would end the run (Ctrl-C, termination,
    // hang-up, a closed console) waits, and takes effect once the last such guard is gone: what
    // the guard covers, such as a file put in place by a rename, is then done whole. Guards nest.
    virtual std::unique_ptr<Guard> holdSignals() = 0;
};

// The platform of this computer.
class SystemPlatform final : public Platform {
  public:
    std::string getenv(std::string_view name) const override;
    void setenv(std::string_view name, std::string_view value) override;
    Result<std::filesystem::path> configDir() const override;
    Result<std::filesystem::path> workingDir() const override;
    bool stdinIsConsole() const override;
    bool stdinIsTerminal() const override;
    std::string hostName() const override;
    Result<std::filesystem::path> executablePath() const override;
    Status openBrowser(const std::string& url) override;
    Status randomBytes(std::span<std::byte> out) override;
    std::unique_ptr<EchoGuard> echoOff() override;
    std::unique_ptr<Guard> catchInterrupt() override;
    bool interrupted() const override;
    std::unique_ptr<Guard> removeOnSignal(const std::filesystem::path& path) override;
    std::unique_ptr<Guard> holdSignals() override;
};

// The command line's arguments after the program's own name, in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// Readies the standard streams for the program's output: UTF-8, and "\n" line ends written as
// they are.
void setUpStandardStreams();

// Opens a file as std::fopen does, with the path as the system names it (wide on Windows, where
// a narrow name would be read in the ANSI code page). "x" in `mode` creates the file only if it
// is new, on every system.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// A path from UTF-8 text, the program's encoding for names on every system. A path is never
// made from a plain std::string or char text: on Windows that reads it in the ANSI code page.
inline std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// A path as UTF-8 text, for messages and for the program's own path handling.
inline std::string pathText(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Sleeps for `duration`, or less when Ctrl-C was caught (see Platform::catchInterrupt).
void sleepUnlessInterrupted(std::chrono::milliseconds duration);

// `n` secure random bytes written as 2n lower-case hexadecimal digits, high half first.
Result<std::string> randomHex(Platform& platform, std::size_t n);

}  // namespace vesk

#include <streambuf>

namespace vesk {

// A reading buffer over standard input of `size` bytes (the run's one reader of it).
std::unique_ptr<std::streambuf> stdinBuffer(std::size_t size);

}  // namespace vesk
