// Runs the new-project setup in the working folder against the session's service, with the real
// standard streams, so that the tests can drive its questions through a pipe and at a
// pseudo-terminal before any command calls it. Prints "<ID NAME>" for the project it made.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "api/config.hpp"
#include "api/curl_http_client.hpp"
#include "create/setup.hpp"
#include "pack/file.hpp"

namespace {

// Every regular file below `root` in path order, leaving out what an upload never holds.
std::vector<vesk::pack::File> listFiles(const std::filesystem::path& root) {
    std::vector<vesk::pack::File> files;
    auto it = std::filesystem::recursive_directory_iterator(root);
    for (; it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string name = it->path().filename().string();
        if (it->is_directory() && (name == ".vesk" || name == ".git" || name == "node_modules")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || name == ".env") continue;
        vesk::pack::File f;
        f.Rel = it->path().lexically_relative(root).generic_string();
        f.Abs = it->path().string();
        f.Size = static_cast<std::int64_t>(it->file_size());
        files.push_back(f);
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.Rel < b.Rel; });
    return files;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::cerr.setf(std::ios::unitbuf);
    vesk::SystemPlatform platform;
    vesk::SystemClock clock;
    vesk::api::CurlHttpClient http;
    vesk::RunInfo run;
    run.runID = "0123456789abcdef";
    auto buffer = vesk::stdinBuffer(4096);
    std::istream in(buffer.get());
    in.tie(&std::cout);
    vesk::Context ctx{{in, std::cout, std::cerr}, platform, http, clock, run};

    auto config = vesk::api::signedIn(ctx);
    if (!config) {
        std::cerr << "vesk: " << config.error().text() << '\n';
        return 1;
    }
    auto root = platform.workingDir();
    if (!root) return 1;
    auto created = vesk::create::setup(ctx, *config, *root, listFiles(*root));
    if (!created) {
        std::cout.flush();
        std::cerr << "vesk: " << created.error().text() << '\n';
        return 1;
    }
    std::cout << "<" << created->app.ID << " " << created->app.Name << ">\n" << std::flush;
    if (created->failed) {
        std::cerr << "vesk: " << created->failed->text() << '\n';
        return 1;
    }
    return 0;
}
