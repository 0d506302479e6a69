#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "base/platform.hpp"

// What a signal must give back before the run ends or stops: the console's echo, a half-made
// download. Handlers only touch what was prepared before they were installed, through
// async-signal-safe calls.
namespace vesk {

namespace {

// The signals whose default action ends the process and that a person or the system may send
// while vesk waits at a prompt or downloads: Ctrl-C, Ctrl-\, kill, a closed terminal or pipe,
// timers and resource limits. Crash signals are left to the default (and to the sanitizers).
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

struct termios savedTerminal;
struct termios quietTerminal;
volatile sig_atomic_t echoHidden = 0;

char doomedPath[PATH_MAX];
volatile sig_atomic_t doomed = 0;

// The ending signals that came while they were held, by number.
volatile sig_atomic_t heldSignal[NSIG];

volatile sig_atomic_t interruptCaught = 0;
// Written to by the Ctrl-C handler so that a sleep waiting on it wakes at once.
int wakeRead = -1;
int wakeWrite = -1;

void setAction(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, previous);
}

void giveBack() {
    if (echoHidden) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    if (doomed) unlink(doomedPath);
}

// Gives back what must be, then ends the run the way the signal would have.
void endRun(int sig) {
    giveBack();
    setAction(sig, SIG_DFL, 0, nullptr);
    // Blocked while this handler runs: it takes effect, with its default action, on return.
    raise(sig);
}

// Ctrl-Z: the shell gets its console back as it was, and the run stops.
void stopRun(int sig) {
    int saved = errno;
    if (echoHidden) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    struct sigaction mine {};
    setAction(sig, SIG_DFL, 0, &mine);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);  // stops here until the run is continued
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(sig, &mine, nullptr);
    // Without a shell that does job control the stop is discarded: the prompt goes on at once.
    if (echoHidden && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &quietTerminal);
    }
    errno = saved;
}

// The run goes on after a stop: hide the input again, unless it goes on in the background,
// where touching the console would only stop it again.
void continueRun(int) {
    int saved = errno;
    if (echoHidden && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &quietTerminal);
    }
    errno = saved;
}

void noteHeld(int sig) {
    if (sig > 0 && sig < NSIG) heldSignal[sig] = 1;
}

void noteInterrupt(int) {
    int saved = errno;
    interruptCaught = 1;
    if (wakeWrite >= 0) (void)!write(wakeWrite, "", 1);
    errno = saved;
}

// Handlers installed for the life of a guard, and what was there before, put back in reverse.
class Handlers {
  public:
    Handlers() = default;
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;
    ~Handlers() {
        for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
            sigaction(it->first, &it->second, nullptr);
        }
    }

    // A signal that was ignored when the run began (nohup, a background job) stays ignored.
    void install(int sig, void (*handler)(int), int flags = 0) {
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
        setAction(sig, handler, flags, nullptr);
        previous_.emplace_back(sig, before);
    }
    void installEnding(void (*handler)(int) = endRun, int flags = 0) {
        for (int sig : kEndingSignals) install(sig, handler, flags);
    }

  private:
    std::vector<std::pair<int, struct sigaction>> previous_;
};

class PosixEchoGuard final : public Platform::EchoGuard {
  public:
    PosixEchoGuard() {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        active_ = true;
        quietTerminal = savedTerminal;
        quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quietTerminal.c_lflag |= ECHONL;
        handlers_.installEnding();
        handlers_.install(SIGTSTP, stopRun, SA_RESTART);
        handlers_.install(SIGCONT, continueRun, SA_RESTART);
        echoHidden = 1;
        // TCSANOW: lines typed ahead must not be thrown away.
        tcsetattr(STDIN_FILENO, TCSANOW, &quietTerminal);
    }
    ~PosixEchoGuard() override {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        echoHidden = 0;
    }

  private:
    bool active_ = false;
    Handlers handlers_;  // put back after the terminal, so no signal finds it half restored
};

class InterruptGuard final : public Platform::Guard {
  public:
    InterruptGuard() {
        if (wakeRead < 0) {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
                wakeRead = ends[0];
                wakeWrite = ends[1];
            }
        }
        interruptCaught = 0;
        // Once caught, the next Ctrl-C finds the default again and ends the run at once.
        handlers_.install(SIGINT, noteInterrupt, SA_RESTART | SA_RESETHAND);
    }
    // Sleeps after this are whole again.
    ~InterruptGuard() override { interruptCaught = 0; }

  private:
    Handlers handlers_;
};

class RemovalGuard final : public Platform::Guard {
  public:
    explicit RemovalGuard(const std::filesystem::path& path) {
        const std::string& text = path.native();
        if (text.size() >= sizeof doomedPath) return;
        std::memcpy(doomedPath, text.c_str(), text.size() + 1);
        doomed = 1;
        handlers_.installEnding();
    }
    ~RemovalGuard() override { doomed = 0; }

  private:
    Handlers handlers_;
};

// Held signals are noted by handlers of their own, not blocked: the pack and upload threads of a
// deploy would take a signal blocked on this thread alone. Whatever was there before is put back
// when the last guard goes, and each noted signal is then raised again, to be taken as it would
// have been. Guards are taken on the command's thread and, for a renewal during a deploy, on the
// upload thread; the mutex guards the depth and the handlers, and is never held while a signal is
// raised.
std::mutex holdMutex;
int holdDepth = 0;
std::unique_ptr<Handlers> holdHandlers;

class HoldGuard final : public Platform::Guard {
  public:
    HoldGuard() {
        std::lock_guard lock(holdMutex);
        if (holdDepth++ > 0) return;
        for (int sig : kEndingSignals) heldSignal[sig] = 0;
        holdHandlers = std::make_unique<Handlers>();
        holdHandlers->installEnding(noteHeld, SA_RESTART);
    }
    ~HoldGuard() override {
        std::vector<int> noted;
        {
            std::lock_guard lock(holdMutex);
            if (--holdDepth > 0) return;
            holdHandlers.reset();
            for (int sig : kEndingSignals) {
                if (!heldSignal[sig]) continue;
                heldSignal[sig] = 0;
                noted.push_back(sig);
            }
        }
        for (int sig : noted) raise(sig);
    }
};

}  // namespace

std::unique_ptr<Platform::EchoGuard> SystemPlatform::echoOff() {
    return std::make_unique<PosixEchoGuard>();
}

std::unique_ptr<Platform::Guard> SystemPlatform::catchInterrupt() {
    return std::make_unique<InterruptGuard>();
}

bool SystemPlatform::interrupted() const {
    return interruptCaught != 0;
}

std::unique_ptr<Platform::Guard> SystemPlatform::removeOnSignal(const std::filesystem::path& path) {
    return std::make_unique<RemovalGuard>(path);
}

std::unique_ptr<Platform::Guard> SystemPlatform::holdSignals() {
    return std::make_unique<HoldGuard>();
}

void sleepUnlessInterrupted(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    for (;;) {
        if (interruptCaught) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return;
        if (wakeRead < 0) {
            struct timespec pause {};
            pause.tv_sec = static_cast<time_t>(left.count() / 1000);
            pause.tv_nsec = static_cast<long>(left.count() % 1000) * 1000000L;
            nanosleep(&pause, nullptr);
            continue;
        }
        struct pollfd wake {
            wakeRead, POLLIN, 0
        };
        int waited = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
        if (poll(&wake, 1, waited) > 0) {
            char drained[64];
            while (read(wakeRead, drained, sizeof drained) > 0) {
            }
        }
    }
}

}  // namespace vesk
