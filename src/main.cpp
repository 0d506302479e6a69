/*
 * Runs one vesk command from start to exit: it builds the platform, clock, HTTP client and run id,
 * joins them in one Context, gives that and the arguments to the dispatcher, and turns the result
 * into an exit status. The Context refers to objects local to main, so they are made before it and
 * outlive it.
 */
#include <iostream>
#include <string>
#include <vector>

#include "api/curl_http_client.hpp"
#include "api/trust_store.hpp"
#include "base/clock.hpp"
#include "base/context.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "main/dispatch.hpp"
#include "update/notices.hpp"
#include "update/self_update.hpp"

int main(int argc, char** argv) {
    vesk::setUpStandardStreams();
    std::ios::sync_with_stdio(false);
    std::cerr.setf(std::ios::unitbuf);

    vesk::SystemPlatform platform;
    vesk::SystemClock clock;
    auto trust = vesk::api::trustStore(platform);
    vesk::api::CurlHttpClient http(trust.caFile, trust.caDir);
    vesk::RunInfo run;
    auto id = vesk::randomHex(platform, 8);
    if (!id) {
        std::cerr << "vesk: the secure random source failed: " << id.error().text() << '\n';
        return 1;
    }
    run.runID = *id;

    auto buffer = vesk::stdinBuffer(4096);
    std::istream in(buffer.get());
    // Tied so that a question still in the buffer of std::cout is shown before the program waits
    // for its answer.
    in.tie(&std::cout);
    vesk::Context ctx{{in, std::cout, std::cerr}, platform, http, clock, run};

    vesk::update::cleanOld(ctx);
    std::vector<std::string> args = vesk::commandLineArguments(argc, argv);
    auto result = vesk::entry::run(ctx, args);
    std::cout.flush();
    if (!vesk::entry::skipsNotices(args)) vesk::update::notices(ctx);
    if (result) return 0;
    // An error may quote a name from the folder or a text from the service: neither may drive
    // the terminal.
    std::cerr << "vesk: " << vesk::printable(result.error().text()) << '\n';
    return result.error().exitStatus().value_or(1);
}
