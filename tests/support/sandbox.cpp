/*
 * Gives each test a private folder tree under the system's temporary folder and removes it at the
 * end. The constructor makes the root and its subfolders; env and launch then point a program's
 * home, configuration and temporary files into them, and signIn writes a session file for it to
 * find. Relative paths given to write are taken from the work folder.
 */
#include "sandbox.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vesk::testing {

Sandbox::Sandbox() {
    // A new folder of our own, made the same way on every system.
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the folder exists, so a name already in use leads to
    // another draw and is not shared. Other errors throw at once.
    for (int attempt = 0; root_.empty(); ++attempt) {
        if (attempt == 100) throw std::runtime_error("cannot make a sandbox folder");
        auto candidate = base / ("vesk-test-" + std::to_string(random() % 1000000000u));
        if (std::filesystem::create_directory(candidate)) root_ = candidate;
    }
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    for (const auto& dir : {home(), config(), tmp(), work()})
        std::filesystem::create_directories(dir);
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // Tests may leave unreadable folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so links are ruled out to keep the change of rights inside
        // the sandbox. The rights are added before the iterator moves on and tries to enter the
        // folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(root_, ec);
}

// The result is the child's whole environment: of the test's own variables just PATH is passed on.
// With an empty `api`, VESK_API_URL is left unset.
Env Sandbox::env(const std::string& api) const {
    Env env{
        {"HOME", home().string()},
        {"XDG_CONFIG_HOME", config().string()},
        {"TMPDIR", tmp().string()},
        {"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"},
        {"VESK_NO_UPDATE_CHECK", "1"},
        {"LANG", "C.UTF-8"},
    };
    if (!api.empty()) env["VESK_API_URL"] = api;
    return env;
}

Launch Sandbox::launch(std::vector<std::string> args, const std::string& api) const {
    Launch l;
    l.args = std::move(args);
    l.env = env(api);
    l.cwd = work();
    return l;
}

void Sandbox::write(const std::filesystem::path& rel, const std::string& content) const {
    auto path = rel.is_absolute() ? rel : work() / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Sandbox::read(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The values go into the JSON as they are, so they must not contain quotes, backslashes or control
// characters.
void Sandbox::signIn(const std::string& api, const std::string& access,
                     const std::string& refresh) const {
    std::filesystem::create_directories(session().parent_path());
    std::ofstream(session(), std::ios::binary)
        << "{\n  \"api\": \"" << api << "\",\n  \"access_token\": \"" << access
        << "\",\n  \"refresh_token\": \"" << refresh << "\",\n  \"email\": \"dev@example.com\"\n}";
}

}  // namespace vesk::testing
