#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "base/clock.hpp"
#include "base/platform.hpp"
#include "base/version.hpp"

namespace vesk {

namespace api {
class HttpClient;
}

// The standard streams of the run. `in` is the one buffered reader over standard input that every
// answer is read through, so lines typed ahead are consumed in order.
struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// Values that hold for the whole run.
struct RunInfo {
    std::string version = kVersion;
    // 16 lower-case hexadecimal digits identifying this run to the service.
    std::string runID;
    // The dotted command name, recorded once before the command's handler runs.
    std::string command;
};

// What a command may touch of the outside world; `main` builds the real one, tests their own.
struct Context {
    Io io;
    Platform& platform;
    api::HttpClient& http;
    Clock& clock;
    RunInfo& run;
};

}  // namespace vesk
