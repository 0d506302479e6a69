#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "api/curl_http_client.hpp"
#include "base/clock.hpp"
#include "base/context.hpp"
#include "base/platform.hpp"

// Stand-ins for the outside world when a test drives a command in-process.
namespace vesk::testing {

class FakePlatform final : public Platform {
  public:
    std::map<std::string, std::string> vars;
    std::filesystem::path config = "/nonexistent-config";
    std::filesystem::path cwd = "/";
    bool console = false;
    std::vector<std::string> opened;
    bool browserFails = false;
    int echoOffCount = 0;

    std::string getenv(std::string_view name) const override {
        auto it = vars.find(std::string(name));
        return it == vars.end() ? "" : it->second;
    }
    void setenv(std::string_view name, std::string_view value) override {
        vars[std::string(name)] = value;
    }
    Result<std::filesystem::path> configDir() const override { return config; }
    Result<std::filesystem::path> workingDir() const override { return cwd; }
    bool stdinIsConsole() const override { return console; }
    std::string hostName() const override { return "testhost"; }
    Result<std::filesystem::path> executablePath() const override { return "/usr/local/bin/vesk"; }
    Status openBrowser(const std::string& url) override {
        if (browserFails) return fail("no browser");
        opened.push_back(url);
        return {};
    }
    Status randomBytes(std::span<std::byte> out) override { return system_.randomBytes(out); }
    std::unique_ptr<EchoGuard> echoOff() override {
        ++echoOffCount;
        return std::make_unique<EchoGuard>();
    }
    // Ctrl-C as a test presses it: set `ctrlC` while an interrupt is being caught.
    bool ctrlC = false;
    int catching = 0;
    std::unique_ptr<Guard> catchInterrupt() override {
        ctrlC = false;
        return std::make_unique<Counted>(catching);
    }
    bool interrupted() const override { return catching > 0 && ctrlC; }
    std::vector<std::filesystem::path> removable;
    std::unique_ptr<Guard> removeOnSignal(const std::filesystem::path& path) override {
        removable.push_back(path);
        return std::make_unique<Guard>();
    }

    // Signals are held for real; `holding` counts the guards alive, and `onHold`, when set, runs
    // as each hold begins: a signal sent then arrives while it is held.
    int holding = 0;
    std::function<void()> onHold;
    std::unique_ptr<Guard> holdSignals() override {
        auto held = std::make_unique<Held>(holding, system_.holdSignals());
        if (onHold) onHold();
        return held;
    }

  private:
    // Counts the guards alive.
    class Counted final : public Guard {
      public:
        explicit Counted(int& alive) : alive_(alive) { ++alive_; }
        ~Counted() override { --alive_; }

      private:
        int& alive_;
    };

    class Held final : public Guard {
      public:
        Held(int& alive, std::unique_ptr<Guard> real) : counted_(alive), real_(std::move(real)) {}

      private:
        Counted counted_;
        std::unique_ptr<Guard> real_;
    };

    SystemPlatform system_;
};

// A clock that starts at a fixed time and moves only when something sleeps (or a test moves it).
// `onSleep`, when set, runs after each sleep: what the rest of the world does meanwhile.
class FakeClock final : public Clock {
  public:
    std::chrono::system_clock::time_point time =
        std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    std::chrono::milliseconds slept{0};
    std::function<void()> onSleep;
    std::chrono::system_clock::time_point now() override { return time; }
    void sleep(std::chrono::milliseconds d) override {
        slept += d;
        time += d;
        if (onSleep) onSleep();
    }
};

// A whole in-process context: string streams, the fakes above, the real HTTP client.
struct TestContext {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    FakePlatform platform;
    FakeClock clock;
    api::CurlHttpClient http;
    RunInfo run;
    Context ctx{{in, out, err}, platform, http, clock, run};

    explicit TestContext(std::string input = "") : in(std::move(input)) {
        run.runID = "0123456789abcdef";
    }
};

}  // namespace vesk::testing
