/*
 * Runs three commands against a raw server that sends each set of broken bytes in turn, and checks
 * that the command ends with one line on stderr, nothing on stdout and status 1. The table of
 * answers is crossed with the list of commands. Each pair gets a fresh sandbox and server, so the
 * requests counted at the end belong to a single run.
 */
#include <gtest/gtest.h>

#include "given.hpp"
#include "process.hpp"
#include "raw_server.hpp"
#include "sandbox.hpp"

// Answers that break off or break their own framing are failures to reach the service, never
// an empty success.
namespace vesk::testing {
namespace {

struct Broken {
    const char* what;
    std::string bytes;
};

// The body null is valid JSON, so a reader that overlooked the framing could take it for a full
// answer. Chunk sizes are hexadecimal: 20 promises 32 bytes, and 4 come.
const Broken kBroken[] = {
    {"cut in its headers", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Le"},
    {"cut in its status line", "HTTP/1.1 2"},
    {"body shorter than its length",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\nnull"},
    {"no body at all for its length",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n"},
    {"chunk size that is not a number",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
     "4\r\nnull\r\nzz\r\n"},
    {"chunks without the last one",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
     "4\r\nnull\r\n"},
    {"chunk shorter than its size",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
     "20\r\nnull"},
    {"error answer cut short",
     "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 40\r\n\r\n{\"message\":"},
    {"connection closed with no answer", ""},
};

struct Command {
    std::vector<std::string> args;
    std::string path;  // the request the broken answer comes to
};

TEST(BrokenAnswers, EndTheCommandAsUnreachable) {
    const Command commands[] = {
        {{"whoami"}, "/me"},
        {{"projects"}, "/apps"},
        {{"status"}, "/apps/app-1"},
    };
    for (const Command& command : commands) {
        for (const Broken& broken : kBroken) {
            const std::string what = command.args[0] + ", " + broken.what;
            Sandbox sandbox;
            RawServer server;
            server.answer(command.path, broken.bytes);
            sandbox.signIn(server.api());
            // The link is where status gets app-1 from, and so the path /apps/app-1.
            linkFolder(sandbox.work(), "app-1", "shop");

            Outcome r = runPiped(sandbox.launch(command.args, server.api()));

            const std::string prefix = "vesk: could not reach " + server.api() + ": ";
            EXPECT_EQ(r.out, "") << what;
            EXPECT_TRUE(r.err.starts_with(prefix)) << what << ": " << r.err;
            // The 1 is the closing newline, so this demands some reason after the prefix.
            EXPECT_GT(r.err.size(), prefix.size() + 1) << what << ": " << r.err;
            // The first newline is also the last character, so the message is one line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
            EXPECT_EQ(r.status, 1) << what;
            // Nothing goes on after the broken answer.
            EXPECT_EQ(server.requests(), std::vector<std::string>{"GET " + command.path}) << what;
        }
    }
}

}  // namespace
}  // namespace vesk::testing
