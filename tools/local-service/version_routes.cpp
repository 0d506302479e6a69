#include <chrono>
#include <string>
#include <thread>

#include <httplib.h>

#include "routes.hpp"

namespace vesk::local {

namespace {

nlohmann::json upToDate(const std::string& version) {
    return {{"latest", {{"version", version}, {"notes", ""}, {"asset", nullptr}}},
            {"current", {{"status", "ok"}, {"message", ""}}},
            {"announcement", nullptr}};
}

}  // namespace

void installVersionRoutes(Service& service) {
    service.handle(
        "GET", "/cli/version", [&service](const httplib::Request& req, httplib::Response& res) {
            const nlohmann::json& answer = service.state().version;
            sendJson(res, 200, answer.empty() ? upToDate(req.get_param_value("version")) : answer);
        });

    // Release files: GET /releases/NAME serves what state().releases holds under NAME.
    service.handleRoot("GET", R"(/releases/(.+))",
                       [&service](const httplib::Request& req, httplib::Response& res) {
                           std::lock_guard lock(service.mutex());
                           auto it = service.state().releases.find(req.matches[1]);
                           if (it == service.state().releases.end()) {
                               sendError(res, 404, "not_found", "no such release file");
                               return;
                           }
                           res.status = 200;
                           res.set_content(it->second, "application/octet-stream");
                       });

    // GET /hops/N/NAME reaches /releases/NAME through N redirects in a row.
    service.handleRoot(
        "GET", R"(/hops/(\d{1,6})/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            long hops = std::stol(req.matches[1]);
            std::string name = req.matches[2];
            res.status = 302;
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
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                   return sink.write(block.data(), std::min(length, block.size()));
                               });
                       });
}

}  // namespace vesk::local
