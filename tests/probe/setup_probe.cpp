// Runs the new-project setup in the working folder against the session's service, with the real
// standard streams, so that the tests can drive its questions through a pipe and at a
// pseudo-terminal before any command calls it. Prints "<ID NAME>" for the project it made.
#include <iostream>

#include "api/config.hpp"
#include "api/curl_http_client.hpp"
#include "create/setup.hpp"
#include "scan/scan.hpp"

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
    // The upload list as a deployment would make it.
    auto scan = vesk::scan::Scan(root->string());
    if (!scan) {
        std::cerr << "vesk: " << scan.error().text() << '\n';
        return 1;
    }
    auto created = vesk::create::setup(ctx, *config, *root, scan->Files, "vesk deploy");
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
