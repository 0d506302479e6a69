/*
 * Runs a program as a child process and collects its standard output, standard error and exit
 * status. Both ways of running build an ExecPlan, fork and wire the child's descriptors 0 to 2
 * before execChild; the parent then polls its pipe ends until they close or a deadline passes, and
 * reaps the child. runPiped does this in one call, while TerminalRun keeps the child between calls
 * and gathers text through pump, which its waiting methods and finish share. A descriptor of -1
 * marks a stream as closed. The destructor kills a run that was not finished.
 */
#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "test_paths.hpp"

namespace vesk::testing {

namespace {

// The pointers lead into `items`, so the strings must outlive the result and stay unchanged. The
// null at the end is how execve finds the end of the list.
std::vector<char*> cStrings(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (auto& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::string programOf(const Launch& launch) {
    return launch.program.empty() ? kVeskBinary : launch.program;
}

// Everything the child needs, made before fork: the test process has other threads (the local
// service), so between fork and exec the child may only make async-signal-safe calls (no malloc).
struct ExecPlan {
    std::string cwd;
    std::vector<std::string> argvStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;

    // Every string is in place before a pointer is taken: a push_back that grows the vector
    // afterwards would move the strings and leave argv or envp dangling.
    explicit ExecPlan(const Launch& launch) : cwd(launch.cwd.string()) {
        argvStrings.push_back(programOf(launch));
        argvStrings.insert(argvStrings.end(), launch.args.begin(), launch.args.end());
        for (const auto& [k, v] : launch.env) envStrings.push_back(k + "=" + v);
        argv = cStrings(argvStrings);
        envp = cStrings(envStrings);
    }
};

// Ends with _exit, not exit, so that the child does not run the test process's exit handlers or
// flush its copied buffers. As in a shell, 127 means the program could not be started; 126 here
// means the working folder could not be entered.
[[noreturn]] void execChild(const ExecPlan& plan) {
    if (!plan.cwd.empty() && chdir(plan.cwd.c_str()) != 0) _exit(126);
    // The test ignores SIGPIPE for its own writes; the program starts as a shell would start it.
    signal(SIGPIPE, SIG_DFL);
    // execve does not search PATH, so the program has to be a path, and a relative one is resolved
    // after the chdir above.
    execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    _exit(127);
}

// Folds a wait status into one number: an exit with 3 gives 3, a death by SIGKILL (9) gives 137.
int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Does one read, so call it when poll reports the descriptor ready. At the end of the stream or on
// a real error it closes `fd` and sets the caller's variable to -1, which is what ends the
// callers' loops.
bool drain(int& fd, std::string& into) {
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    close(fd);
    fd = -1;
    return false;
}

}  // namespace

Outcome runPiped(const Launch& launch) {
    int in[2], out[2], err[2];
    // Close-on-exec leaves the program with just the dup2 copies, which do not carry the flag. If
    // it inherited the write end of its own input, it would never see that input end.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    ExecPlan plan(launch);
    int file = -1;
    if (!launch.stdinFile.empty()) {
        file = open(launch.stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) throw std::runtime_error("cannot open " + launch.stdinFile.string());
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(file >= 0 ? file : in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execChild(plan);
    }
    if (file >= 0) close(file);
    // The parent drops the child's ends: while it held a write end of `out` or `err`, reading them
    // would never reach the end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Feed the input on a thread of its own so a child that does not read cannot block us.
    std::thread feeder([fd = in[1], input = launch.input] {
        // Ignored for the whole process, so that writing to a child that has stopped reading fails
        // with EPIPE instead of killing the test.
        std::signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < input.size()) {
            ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    Outcome outcome;
    int outFd = out[0], errFd = err[0];
    auto deadline = std::chrono::steady_clock::now() + launch.timeout;
    while (outFd >= 0 || errFd >= 0) {
        // poll skips a negative descriptor and reports no events for it, so a stream already
        // closed needs no special case.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (std::chrono::steady_clock::now() > deadline) {
            // The kill shows up in the outcome as status 137 (128 + 9), with the output read so
            // far.
            kill(pid, SIGKILL);
            break;
        }
        // The short wait brings the loop back to the deadline check even when the child stays
        // silent.
        if (poll(fds, 2, 200) <= 0) continue;
        if (outFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            drain(outFd, outcome.out);
        if (errFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            drain(errFd, outcome.err);
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    int status = 0;
    waitpid(pid, &status, 0);
    // Joined after the child has ended: with no reader left, a write that was blocked on a full
    // pipe fails and the thread can finish.
    feeder.join();
    outcome.status = decodeStatus(status);
    return outcome;
}

namespace {

// The session leader of a job-control run: starts the program in a process group of its own
// that holds the terminal, waits for it to end (stops do not count) and ends the same way.
[[noreturn]] void runAsJob(const ExecPlan& plan) {
    pid_t job = fork();
    if (job == 0) {
        // The group must exist before tcsetpgrp can make it the foreground group.
        setpgid(0, 0);
        // Taking the terminal from the background would stop us without this.
        signal(SIGTTOU, SIG_IGN);
        // Finds the terminal through descriptor 0, so standard input has to be the terminal here.
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        execChild(plan);
    }
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // A job killed by SIGINT (2) makes the leader exit with 130, which decodeStatus in the test
    // process then passes on unchanged as 130.
    _exit(decodeStatus(status));
}

}  // namespace

TerminalRun::TerminalRun(const Launch& launch) : timeout_(launch.timeout) {
    int slave = -1;
    struct winsize size {
        launch.rows, launch.columns, 0, 0
    };
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    int out[2], err[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    if (launch.stdinPipe && pipe2(in, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    ExecPlan plan(launch);
    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(launch.stdinPipe ? in[0] : slave, 0);
        dup2(launch.outputToTerminal ? slave : out[1], 1);
        dup2(err[1], 2);
        // The slave side was opened without close-on-exec; the spare copy is closed unless it is
        // itself one of the standard descriptors.
        if (slave > 2) close(slave);
        if (launch.jobControl) runAsJob(plan);
        execChild(plan);
    }
    // The terminal stays open on this side too, so that its settings can still be read once the
    // program has ended.
    slave_ = slave;
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    // Nothing will be written to this pipe, so the loops that wait for both streams to close then
    // depend on standard error alone.
    if (launch.outputToTerminal) {
        close(outFd_);
        outFd_ = -1;
    }
    if (launch.stdinPipe) {
        close(in[0]);
        input_ = in[1];
    }
}

TerminalRun::~TerminalRun() {
    // finish() sets pid_ to -1 once the child is reaped, so that a number the system may have
    // given to another process is not killed here.
    if (pid_ > 0) {
        // A job of its own is not in the leader's process group: end both.
        pid_t job = tcgetpgrp(master_);
        if (job > 0 && job != pid_) kill(-job, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, outFd_, errFd_, input_}) {
        if (fd >= 0) close(fd);
    }
}

// Writes to the input pipe if there is one, otherwise to the master side, where the terminal
// treats the bytes as keys. Text that can no longer be delivered is dropped without an error.
void TerminalRun::type(const std::string& text) {
    std::signal(SIGPIPE, SIG_IGN);
    int fd = input_ >= 0 ? input_ : master_;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// One round of reading: waits at most `wait` for any stream, then takes one buffer from each that
// is ready. The terminal is read here too, since a program writing to it would block once its
// buffer is full.
void TerminalRun::pump(std::chrono::milliseconds wait) {
    pollfd fds[3] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(fds, 3, static_cast<int>(wait.count())) <= 0) return;
    if (outFd_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(outFd_, out_);
    if (errFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(errFd_, err_);
    if (master_ >= 0 && (fds[2].revents & POLLIN)) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) echo_.append(buf, static_cast<std::size_t>(n));
    }
}

bool TerminalRun::waitForTerminal(const std::string& text, std::chrono::milliseconds limit) {
    return waitFor(echo_, text, limit);
}

bool TerminalRun::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    return waitFor(out_, text, limit);
}

bool TerminalRun::waitForError(const std::string& text, std::chrono::milliseconds limit) {
    return waitFor(err_, text, limit);
}

// Searches all that the stream has gathered since the start, so text that came before the call
// matches at once. `stream` refers to the member that pump appends to. The search comes before the
// give-up test, so text from the last read still counts.
bool TerminalRun::waitFor(const std::string& stream, const std::string& text,
                          std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (stream.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || (outFd_ < 0 && errFd_ < 0)) return false;
        pump(std::chrono::milliseconds(50));
    }
    return true;
}

// Reaches the direct child, which under job control is the session leader and not the program;
// signalForeground reaches the program's group. Use it before finish(), which clears pid_.
void TerminalRun::signal(int sig) {
    kill(pid_, sig);
}

void TerminalRun::resize(unsigned short columns, unsigned short rows) {
    // The struct takes rows first, the reverse of this method's parameters.
    struct winsize size {
        rows, columns, 0, 0
    };
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

void TerminalRun::signalForeground(int sig) {
    pid_t group = tcgetpgrp(master_);
    // A negative number addresses the whole group; the check keeps a failed lookup from being
    // turned into some other target.
    if (group > 0) kill(-group, sig);
}

bool TerminalRun::echoing() const {
    struct termios settings {};
    if (tcgetattr(master_, &settings) != 0) throw std::runtime_error("tcgetattr failed");
    return (settings.c_lflag & ECHO) != 0;
}

std::string TerminalRun::echoed() {
    pump(std::chrono::milliseconds(50));
    return echo_;
}

// The time allowed counts from this call, not from the start of the run. Terminal text is not part
// of the outcome; echoed() still returns it afterwards.
Outcome TerminalRun::finish() {
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (outFd_ >= 0 || errFd_ >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            break;
        }
        pump(std::chrono::milliseconds(100));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    pump(std::chrono::milliseconds(10));
    // What the terminal still holds once the process is gone.
    for (pollfd fd{master_, POLLIN, 0}; poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        echo_.append(buf, static_cast<std::size_t>(n));
    }
    return {out_, err_, decodeStatus(status)};
}

}  // namespace vesk::testing
