/*
 * Answers version queries and serves downloads over HTTP for a local service. A version query is
 * answered from stored state, from a releases folder or by echoing the caller's version, and the
 * download routes send stored bodies, files from disk or generated bytes. Larger bodies go through
 * httplib content providers, which run after the handler has returned and are called again until
 * the full length is sent. The redirect route ends at the release route, so both share the same
 * lookup.
 */
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "release_host.hpp"
#include "routes.hpp"

namespace vesk::local {

namespace {

// Echoing the caller's version as the latest one, with a null asset, leaves nothing newer to
// install.
nlohmann::json upToDate(const std::string& version) {
    return {{"latest", {{"version", version}, {"notes", ""}, {"asset", nullptr}}},
            {"current", {{"status", "ok"}, {"message", ""}}},
            {"announcement", nullptr}};
}

// Streams a file from disk: release files are executables of several megabytes.
void serveFile(httplib::Response& res, const std::filesystem::path& path) {
    // The provider outlives this function and is stored in a copyable std::function, while an
    // ifstream can't be copied, so shared ownership keeps the file open until the response is
    // done.
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    // A file that can't be opened or measured gets a 404 here, before any success status or length
    // is set.
    if (!*in || error) {
        sendError(res, 404, "not_found", "no such release file");
        return;
    }
    res.status = 200;
    res.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char block[1 << 16];
            // Each call seeks to its own offset, since a range request may start past byte 0.
            // Reading nothing returns false, which aborts the transfer.
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(block, static_cast<std::streamsize>(std::min(length, sizeof block)));
            return in->gcount() > 0 && sink.write(block, static_cast<std::size_t>(in->gcount()));
        });
}

}  // namespace

// The handlers that use the service capture it by reference, so it must outlive them.
void installVersionRoutes(Service& service) {
    service.handle(
        "GET", "/cli/version", [&service](const httplib::Request& req, httplib::Response& res) {
            const nlohmann::json& answer = service.state().version;
            const Options& options = service.options();
            std::string asking = req.get_param_value("version");
            // Stored state wins over the releases folder, and the echo is the last resort. A null,
            // {} or [] answer counts as empty and falls through.
            if (!answer.empty()) {
                sendJson(res, 200, answer);
            } else if (!options.releasesDir.empty()) {
                sendJson(
                    res, 200,
                    releaseAnswer(options.releasesDir, options.releaseVersion, service.root(),
                                  req.get_param_value("os"), req.get_param_value("arch"), asking));
            } else {
                sendJson(res, 200, upToDate(asking));
            }
        });

    // Release files: GET /releases/NAME serves what state().releases holds under NAME, else the
    // file of the releases folder that its SHA256SUMS lists under NAME.
    service.handleRoot("GET", R"(/releases/(.+))",
                       [&service](const httplib::Request& req, httplib::Response& res) {
                           std::string name = req.matches[1];
                           // The lock covers both the lookup and the copy of the body into the
                           // response, so the iterator stays valid while it is used.
                           std::lock_guard lock(service.mutex());
                           auto it = service.state().releases.find(name);
                           if (it != service.state().releases.end()) {
                               res.status = 200;
                               res.set_content(it->second, "application/octet-stream");
                               return;
                           }
                           const std::string& dir = service.options().releasesDir;
                           // The pattern also matches names containing slashes, so only a name
                           // listed in the sums is joined to the folder. An empty folder setting
                           // short-circuits before the sums are read.
                           if (dir.empty() || !releaseSums(dir).contains(name)) {
                               sendError(res, 404, "not_found", "no such release file");
                               return;
                           }
                           serveFile(res, std::filesystem::path(dir) / name);
                       });

    // GET /hops/N/NAME reaches /releases/NAME through N redirects in a row.
    service.handleRoot(
        "GET", R"(/hops/(\d{1,6})/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            // Six digits at most keep the value within long, so stol can't overflow.
            long hops = std::stol(req.matches[1]);
            std::string name = req.matches[2];
            res.status = 302;
            // The count lives in the URL, so no state is kept: /hops/3/a leads to /hops/2/a,
            // /hops/1/a and then /releases/a, three redirects.
            res.set_header("Location", hops > 1 ? "/hops/" + std::to_string(hops - 1) + "/" + name
                                                : "/releases/" + name);
        });

    // GET /filler/N serves N bytes, streamed, for downloads larger than anything kept in memory.
    service.handleRoot("GET", R"(/filler/(\d{1,12}))",
                       [](const httplib::Request& req, httplib::Response& res) {
                           std::size_t size = std::stoull(req.matches[1]);
                           res.set_content_provider(
                               size, "application/octet-stream",
                               [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   static const std::string block(1 << 16, 'x');
                                   (void)offset;
                                   // Every byte is the same, so the offset doesn't matter. For N =
                                   // 100000 the first call offers 65536 bytes and, once those are
                                   // sent, the next offers 34464.
                                   return sink.write(block.data(), std::min(length, block.size()));
                               });
                       });

    // GET /trickle/N serves N bytes slowly (1 KiB every 20 ms): a download still under way
    // when a test interrupts it.
    service.handleRoot("GET", R"(/trickle/(\d{1,12}))",
                       [](const httplib::Request& req, httplib::Response& res) {
                           std::size_t size = std::stoull(req.matches[1]);
                           res.set_content_provider(
                               size, "application/octet-stream",
                               [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                   static const std::string block(1024, 'x');
                                   // The pause comes before every block and holds the serving
                                   // thread. N = 512000 takes 500 blocks, so at least 10 seconds.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                   return sink.write(block.data(), std::min(length, block.size()));
                               });
                       });
}

}  // namespace vesk::local
