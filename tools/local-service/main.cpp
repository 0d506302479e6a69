/*
 * Runs the local service as a command: it reads the options, installs the routes, listens on the
 * loopback address, prints the API's base address and waits for SIGINT or SIGTERM. Routes and
 * build settings go in before start, which begins serving on another thread. The exit status is 2
 * for a bad command line, 1 when the port cannot be bound and 0 after a signal.
 */
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "routes.hpp"
#include "service.hpp"

namespace {

// A signal handler may portably do little more than set a flag of this type, so main polls it and
// does the real stopping.
volatile std::sig_atomic_t stopping = 0;

void onSignal(int) {
    stopping = 1;
}

void usage() {
    std::cerr << "usage: vesk-local-service [--port N] [--auto-approve] [--cert FILE --key FILE]\n"
                 "                          [--build-queue N] [--lines-per-poll N]\n"
                 "                          [--releases DIR [--release-version VERSION]]\n"
                 "                          [--discard-uploads] [--upload-rate BYTES_PER_SECOND]\n";
}

}  // namespace

int main(int argc, char** argv) {
    vesk::local::Options options;
    // Kept requests, bodies included, would pile up in memory for as long as the process runs.
    options.recordRequests = false;
    // 0 lets the system pick a free port.
    int port = 0;
    int buildQueue = 0;
    int linesPerPoll = 0;
    // An option whose value is missing fails its i + 1 < argc test and ends in the usage text,
    // like an unknown one.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--auto-approve") {
            options.autoApprove = true;
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--build-queue" && i + 1 < argc) {
            buildQueue = std::atoi(argv[++i]);
        } else if (arg == "--lines-per-poll" && i + 1 < argc) {
            linesPerPoll = std::atoi(argv[++i]);
        } else if (arg == "--cert" && i + 1 < argc) {
            options.certFile = argv[++i];
        } else if (arg == "--key" && i + 1 < argc) {
            options.keyFile = argv[++i];
        } else if (arg == "--releases" && i + 1 < argc) {
            options.releasesDir = argv[++i];
        } else if (arg == "--discard-uploads") {
            options.discardUploads = true;
        } else if (arg == "--upload-rate" && i + 1 < argc) {
            options.uploadRate = std::atoll(argv[++i]);
        } else if (arg == "--release-version" && i + 1 < argc) {
            options.releaseVersion = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    // Release files are offered as the version this service was built with unless told otherwise.
    if (options.releaseVersion.empty()) options.releaseVersion = VESK_VERSION;
    vesk::local::Service service(options);
    vesk::local::installRoutes(service);
    service.state().buildQueue = buildQueue;
    // Clamped before the cast, since -1 would turn into a huge count. 0 releases all planned lines
    // in one poll.
    service.state().linesPerPoll = static_cast<std::size_t>(std::max(0, linesPerPoll));
    if (service.start(port) <= 0) {
        std::cerr << "vesk-local-service: cannot listen on port " << port << "\n";
        return 1;
    }
    // std::endl flushes, so a program reading this through a pipe learns the chosen port at once.
    std::cout << service.api() << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.stop();
    return 0;
}
