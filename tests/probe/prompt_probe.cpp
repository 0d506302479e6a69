// A tiny program that puts the prompts' questions to a real standard input, so that the tests can
// drive them through a pipe and at a pseudo-terminal. Usage: prompt_probe ask|yes|choose|sequence
#include <iostream>
#include <sstream>
#include <string>

#include "api/curl_http_client.hpp"
#include "create/prompts.hpp"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    vesk::SystemPlatform platform;
    vesk::SystemClock clock;
    vesk::api::CurlHttpClient http;
    vesk::RunInfo run;
    auto buffer = vesk::stdinBuffer(4096);
    std::istream in(buffer.get());
    in.tie(&std::cout);
    vesk::Context ctx{{in, std::cout, std::cerr}, platform, http, clock, run};
    std::string what = argc > 1 ? argv[1] : "";
    // An answer, or the error a question ended with.
    auto shown = [](const auto& answer) {
        if (!answer) return "!" + answer.error().text();
        std::ostringstream text;
        text << *answer;
        return text.str();
    };
    if (what == "ask") {
        auto answer = vesk::create::ask(ctx, "Project name", argc > 2 ? argv[2] : "");
        std::cout << "<" << shown(answer) << ">\n";
    } else if (what == "yes") {
        auto answer = vesk::create::yes(ctx, "Is that right?",
                                        std::string(argc > 2 ? argv[2] : "") == "true");
        std::cout << "<" << shown(answer) << ">\n";
    } else if (what == "choose") {
        auto n = vesk::create::choose(ctx, "What is it?", {"Static", "Node", "Go"}, 2);
        std::cout << "<" << shown(n) << ">\n";
    } else if (what == "sequence") {
        auto a = vesk::create::ask(ctx, "First", "");
        auto b = vesk::create::ask(ctx, "Second", "");
        auto c = vesk::create::ask(ctx, "Third", "");
        std::cout << "<" << shown(a) << "|" << shown(b) << "|" << shown(c) << ">\n";
    } else if (what == "hidden") {
        auto guard = platform.echoOff();
        auto line = vesk::create::readLine(ctx);
        std::cout << "<" << line.value_or("(none)") << ">\n";
    } else {
        return 2;
    }
    return 0;
}
