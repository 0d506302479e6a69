#include <atomic>
#include <mutex>
#include <string>

#include <windows.h>

#include "base/platform.hpp"
#include "base/wide.hpp"

// Ctrl-C and the closing of the console reach a handler thread of their own here. The console's
// echo is given back by WindowsEchoGuard (platform_windows.cpp).
namespace vesk {

namespace {

std::atomic<bool> interruptCaught{false};
std::atomic<bool> catching{false};
HANDLE wake = nullptr;

std::wstring doomedPath;
std::atomic<bool> doomed{false};

BOOL WINAPI onInterrupt(DWORD event) {
    if (event == CTRL_C_EVENT && catching && !interruptCaught.exchange(true)) {
        if (wake != nullptr) SetEvent(wake);
        return TRUE;
    }
    return FALSE;  // the next handler, and in the end the default: the run ends
}

// While signals are held, the handler thread that would end the run waits for the guard to go.
std::mutex holdMutex;
int holdDepth = 0;
HANDLE released = nullptr;

BOOL WINAPI onHeld(DWORD) {
    if (released != nullptr) WaitForSingleObject(released, INFINITE);
    return FALSE;
}

BOOL WINAPI onEnd(DWORD) {
    if (doomed) DeleteFileW(doomedPath.c_str());
    return FALSE;
}

class InterruptGuard final : public Platform::Guard {
  public:
    InterruptGuard() {
        if (wake == nullptr) wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (wake != nullptr) ResetEvent(wake);
        interruptCaught = false;
        catching = true;
        SetConsoleCtrlHandler(onInterrupt, TRUE);
    }
    ~InterruptGuard() override {
        SetConsoleCtrlHandler(onInterrupt, FALSE);
        catching = false;
        interruptCaught = false;
    }
};

class RemovalGuard final : public Platform::Guard {
  public:
    explicit RemovalGuard(const std::filesystem::path& path) {
        doomedPath = systemPath(path);
        doomed = true;
        SetConsoleCtrlHandler(onEnd, TRUE);
    }
    ~RemovalGuard() override {
        SetConsoleCtrlHandler(onEnd, FALSE);
        doomed = false;
    }
};

class HoldGuard final : public Platform::Guard {
  public:
    HoldGuard() {
        std::lock_guard lock(holdMutex);
        if (holdDepth++ > 0) return;
        if (released == nullptr) released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (released != nullptr) ResetEvent(released);
        // Handlers are called last added first: this one comes before any that ends the run.
        SetConsoleCtrlHandler(onHeld, TRUE);
    }
    ~HoldGuard() override {
        std::lock_guard lock(holdMutex);
        if (--holdDepth > 0) return;
        if (released != nullptr) SetEvent(released);
        SetConsoleCtrlHandler(onHeld, FALSE);
    }
};

}  // namespace

std::unique_ptr<Platform::Guard> SystemPlatform::holdSignals() {
    return std::make_unique<HoldGuard>();
}

std::unique_ptr<Platform::Guard> SystemPlatform::catchInterrupt() {
    return std::make_unique<InterruptGuard>();
}

bool SystemPlatform::interrupted() const {
    return interruptCaught;
}

std::unique_ptr<Platform::Guard> SystemPlatform::removeOnSignal(const std::filesystem::path& path) {
    return std::make_unique<RemovalGuard>(path);
}

void sleepUnlessInterrupted(std::chrono::milliseconds duration) {
    if (interruptCaught) return;
    if (wake == nullptr) {
        Sleep(static_cast<DWORD>(duration.count()));
        return;
    }
    WaitForSingleObject(wake, static_cast<DWORD>(duration.count()));
}

}  // namespace vesk
