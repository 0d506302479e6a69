/*
 * Pins how an API address is judged before a session is tied to it: the form an accepted address
 * is kept in, the text of a refusal, when two spellings name one API, and which hosts count as
 * loopback. Each test walks a table of literal inputs, so a further rule is one more row. The
 * tables depend on each other: the plain http rows that pass have hosts of the kind the loopback
 * table accepts, and trailing slashes make no difference either to the kept form or to the
 * comparison.
 */
#include <gtest/gtest.h>

#include "api/config.hpp"

namespace vesk::api {
namespace {

// Follows the quoted input when the address has a proper form but neither https nor plain http to
// a loopback host; the ftp row gets it too.
const std::string kUnencrypted =
    ": the API address must start with https:// (your session would travel unencrypted)";
const std::string kNotAnAddress = " is not an API address (https://…)";

TEST(CheckAPI, AcceptsHttpsAndLoopbackHttpInCanonicalForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://api.example.com/api/v1", "https://api.example.com/api/v1"},
        {"https://api.example.com/api/v1///", "https://api.example.com/api/v1"},
        {"HTTPS://api.example.com/", "https://api.example.com"},
        {"HtTp://localhost:8080/api/v1/", "http://localhost:8080/api/v1"},
        {"http://127.0.0.1:1/x", "http://127.0.0.1:1/x"},
        {"http://127.45.3.2", "http://127.45.3.2"},
        {"http://[::1]:9/", "http://[::1]:9"},
        {"http://[::1]", "http://[::1]"},
        {"https://api.example.com/a%20b", "https://api.example.com/a%20b"},
    };
    for (const auto& [in, want] : cases) {
        auto api = checkAPI(in);
        ASSERT_TRUE(api) << in << ": " << api.error().text();
        EXPECT_EQ(*api, want);
    }
}

TEST(CheckAPI, RefusesUnencryptedAndHostless) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://api.example.com/api/v1", R"("http://api.example.com/api/v1")" + kUnencrypted},
        {"http://LOCALHOST:8080", R"("http://LOCALHOST:8080")" + kUnencrypted},
        {"http://localhost.example.com", R"("http://localhost.example.com")" + kUnencrypted},
        {"http://128.0.0.1/", R"("http://128.0.0.1/")" + kUnencrypted},
        {"http://[::2]:80", R"("http://[::2]:80")" + kUnencrypted},
        {"ftp://api.example.com", R"("ftp://api.example.com")" + kUnencrypted},
        {"localhost:8080", R"("localhost:8080")" + kNotAnAddress},
        {"api.example.com", R"("api.example.com")" + kNotAnAddress},
        {"", R"("")" + kNotAnAddress},
        {"https://", R"("https://")" + kNotAnAddress},
        {"https:///api/v1", R"("https:///api/v1")" + kNotAnAddress},
        {"http://host:port/", R"("http://host:port/")" + kNotAnAddress},
        {"https://a b.com\x1b", R"("https://a b.com\x1b")" + kNotAnAddress},
    };
    // The last input holds a real escape byte, while its raw string expects a backslash, x, 1 and
    // b: the message shows control bytes escaped.
    for (const auto& [in, want] : cases) {
        auto api = checkAPI(in);
        ASSERT_FALSE(api) << in;
        EXPECT_EQ(api.error().text(), want);
    }
}

// Scheme and host compare without regard to case, but the path does not. A port equals its absence
// only when it is the scheme's own: 443 drops out for https, 80 for http, and 80 on https stays a
// difference. Text that is no address matches no API.
TEST(SameAPI, ComparesAddressesInCanonicalForm) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://api.example.com/api/v1", "https://api.example.com/api/v1", true},
        {"https://api.example.com/api/v1", "https://api.example.com/api/v1///", true},
        {"https://api.example.com/api/v1", "HTTPS://API.EXAMPLE.com/api/v1", true},
        {"https://api.example.com/api/v1", "https://api.example.com:443/api/v1", true},
        {"https://api.example.com/api/v1", "https://api.example.com:/api/v1", true},
        {"http://localhost/api/v1", "http://localhost:80/api/v1/", true},
        {"http://[::1]:80/x", "http://[::1]/x", true},
        {"https://api.example.com/api/v1", "https://api.example.com:8443/api/v1", false},
        {"https://api.example.com:80/api/v1", "https://api.example.com/api/v1", false},
        {"http://localhost:443/api/v1", "http://localhost/api/v1", false},
        {"https://api.example.com/api/v1", "http://api.example.com/api/v1", false},
        {"https://api.example.com/api/v1", "https://api.example.com/API/v1", false},
        {"https://api.example.com/api/v1", "https://api.example.com/api/v2", false},
        {"https://api.example.com/api/v1", "https://api.example.com.evil.test/api/v1", false},
        {"https://api.example.com/api/v1", "https://evil.test/api.example.com/api/v1", false},
        {"https://api.example.com/api/v1", "", false},
        {"not an address", "https://api.example.com/api/v1", false},
    };
    for (const auto& c : cases) {
        // Both orders are asked, since the answer must not depend on which side is the stored
        // address.
        EXPECT_EQ(sameAPI(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(sameAPI(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
}

// Takes the bare host, so the bracketed form from a URL does not match. Shortened or zero-padded
// IPv4 such as 127.1 and 0127.0.0.1 is refused, while the long and IPv4-mapped spellings of IPv6
// loopback pass.
TEST(Loopback, OnlyLocalhostAndLoopbackAddresses) {
    const std::pair<std::string, bool> cases[] = {
        {"localhost", true},
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::ffff:127.0.0.1", true},
        {"LOCALHOST", false},
        {"localhost.", false},
        {"128.0.0.1", false},
        {"[::1]", false},
        {"127.1", false},
        {"0127.0.0.1", false},
        {"::2", false},
        {"", false},
        {"example.com", false},
    };
    for (const auto& [host, want] : cases) EXPECT_EQ(loopback(host), want) << host;
}

}  // namespace
}  // namespace vesk::api
