#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Runs the built vesk as a user would, with its standard streams as pipes or a pseudo-terminal.
namespace vesk::testing {

using Env = std::map<std::string, std::string>;

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
};

struct Launch {
    std::vector<std::string> args;
    Env env;  // the whole environment of the child
    std::filesystem::path cwd;
    std::string input;                // written to standard input (a pipe), then closed
    std::filesystem::path stdinFile;  // when set, standard input is this file instead
    std::string program;              // default: the built vesk
    std::chrono::seconds timeout{60};
    // For a TerminalRun: standard output goes to the terminal too, and is read as echoed().
    bool outputToTerminal = false;
    // TerminalRun only: start the program the way a shell with job control starts a command, in
    // a process group of its own that holds the terminal, under a session leader that waits for
    // it. Ctrl-Z then stops it (rather than being discarded, as it is for a session leader).
    bool jobControl = false;
    // TerminalRun only: standard input is a pipe (fed by `type`) instead of the terminal.
    bool stdinPipe = false;
    // TerminalRun only: the terminal's window size at the start.
    unsigned short columns = 80;
    unsigned short rows = 24;
};

// Runs to the end with standard input a pipe holding `input` (or `stdinFile`).
Outcome runPiped(const Launch& launch);

// A run whose standard input is a pseudo-terminal; stdout and stderr stay pipes so that they
// can be told apart. What the terminal echoes can be read from the terminal side.
class TerminalRun {
  public:
    explicit TerminalRun(const Launch& launch);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Types text at the terminal ("\n" ends a line; "\x04" at a line start ends input).
    void type(const std::string& text);
    // Waits until standard output holds `text` (true) or the time runs out (false).
    bool waitForOutput(const std::string& text,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The same for standard error.
    bool waitForError(const std::string& text,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));
    void signal(int sig);
    // Gives the terminal a new window size, as a user dragging its edge does: the program hears
    // of it through SIGWINCH, sent by the terminal itself.
    void resize(unsigned short columns, unsigned short rows = 24);
    // Sends `sig` to the terminal's foreground process group, as a shell's `fg` or the
    // terminal's own keys do.
    void signalForeground(int sig);
    // Whether the terminal echoes what is typed (its ECHO flag, read through the terminal side).
    bool echoing() const;
    // Waits for the end and collects what is left.
    Outcome finish();
    // What the terminal showed (its echo, and the output when it goes there), so far.
    std::string echoed();
    // Waits until the terminal has shown `text`.
    bool waitForTerminal(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    pid_t pid() const { return pid_; }

  private:
    void pump(std::chrono::milliseconds wait);
    bool waitFor(const std::string& stream, const std::string& text,
                 std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int input_ = -1;  // the write end of standard input when it is a pipe
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_, err_, echo_;
    std::chrono::seconds timeout_;
};

}  // namespace vesk::testing
