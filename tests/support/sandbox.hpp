#pragma once

#include <filesystem>
#include <string>

#include "process.hpp"

// An isolated home for one test: its own HOME, configuration folder, temporary folder and
// project folder, removed afterwards.
namespace vesk::testing {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path config() const { return root_ / "config"; }
    // The session file's place.
    std::filesystem::path session() const { return config() / "vesk" / "config.json"; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }
    // The project folder commands run in by default.
    std::filesystem::path work() const { return root_ / "work"; }

    // The child's environment: HOME, XDG_CONFIG_HOME, TMPDIR, PATH, VESK_NO_UPDATE_CHECK=1, and
    // VESK_API_URL when `api` is not empty.
    Env env(const std::string& api = "") const;

    // A Launch of vesk in work() with env(api).
    Launch launch(std::vector<std::string> args, const std::string& api = "") const;

    // Writes a file (with its folders) below the work folder, or at an absolute path.
    void write(const std::filesystem::path& rel, const std::string& content) const;
    std::string read(const std::filesystem::path& path) const;
    // Signs the sandbox in with a session file that holds these tokens.
    void signIn(const std::string& api, const std::string& access = "test-access",
                const std::string& refresh = "test-refresh") const;

private:
    std::filesystem::path root_;
};

}  // namespace vesk::testing
