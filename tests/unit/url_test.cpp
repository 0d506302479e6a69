#include <gtest/gtest.h>

#include "base/url.hpp"

namespace vesk {
namespace {

TEST(ParseURL, ReadsTheParts) {
    struct Case {
        std::string raw, scheme, host, hostname, port, path, canonical;
    };
    const Case cases[] = {
        {"https://api.orvandi.com/api/v1", "https", "api.orvandi.com", "api.orvandi.com", "",
         "/api/v1", "https://api.orvandi.com/api/v1"},
        {"HTTPS://Example.COM:8443/a%20b?x=1#top", "https", "Example.COM:8443", "Example.COM",
         "8443", "/a b", "https://Example.COM:8443/a%20b?x=1#top"},
        {"http://[::1]:8080/api", "http", "[::1]:8080", "::1", "8080", "/api",
         "http://[::1]:8080/api"},
        {"http://[::1]", "http", "[::1]", "::1", "", "", "http://[::1]"},
        {"http://127.0.0.1:", "http", "127.0.0.1:", "127.0.0.1", "", "", "http://127.0.0.1:"},
        // Without "//" after the scheme there is no host part.
        {"localhost:8080", "localhost", "", "", "", "", "localhost:8080"},
        {"api.example.com", "", "", "", "", "api.example.com", "api.example.com"},
        {"//host/path", "", "host", "host", "", "/path", "//host/path"},
        {"http:///path", "http", "", "", "", "/path", "http:///path"},
        {"https://host/a/b%2Fc", "https", "host", "host", "", "/a/b/c", "https://host/a/b%2Fc"},
        {"https://host/a b", "https", "host", "host", "", "/a b", "https://host/a%20b"},
        {"https://ex%C3%A4mple.com/", "https", "exämple.com", "exämple.com", "", "/",
         "https://ex%C3%A4mple.com/"},
        {"http://user:p%40ss@host/", "http", "host", "host", "", "/", "http://user:p%40ss@host/"},
    };
    for (const Case& c : cases) {
        auto url = parseURL(c.raw);
        ASSERT_TRUE(url) << c.raw << ": " << url.error().text();
        EXPECT_EQ(url->Scheme, c.scheme) << c.raw;
        EXPECT_EQ(url->Host, c.host) << c.raw;
        EXPECT_EQ(url->hostname(), c.hostname) << c.raw;
        EXPECT_EQ(url->port(), c.port) << c.raw;
        EXPECT_EQ(url->Path, c.path) << c.raw;
        EXPECT_EQ(url->string(), c.canonical) << c.raw;
    }
    auto user = parseURL("http://user:p%40ss@host/");
    ASSERT_TRUE(user && user->User);
    EXPECT_EQ(user->User->username, "user");
    EXPECT_EQ(user->User->password, "p@ss");
}

TEST(ParseURL, RefusesWithGoWording) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://host:port/", R"(parse "http://host:port/": invalid port ":port" after host)"},
        {"http://[::1/", R"(parse "http://[::1/": missing ']' in host)"},
        {"http://a b/", R"(parse "http://a b/": invalid character " " in host name)"},
        {"http://host/%zz", R"(parse "http://host/%zz": invalid URL escape "%zz")"},
        {"http://ex%41mple.com/", R"(parse "http://ex%41mple.com/": invalid URL escape "%41")"},
        {":foo", R"(parse ":foo": missing protocol scheme)"},
        {"http://host/a\x01",
         R"(parse "http://host/a\x01": net/url: invalid control character in URL)"},
        {"1http://x", R"(parse "1http://x": first path segment in URL cannot contain colon)"},
        {"http://a{b@host/", R"(parse "http://a{b@host/": net/url: invalid userinfo)"},
    };
    for (const auto& [raw, want] : cases) {
        auto url = parseURL(raw);
        ASSERT_FALSE(url) << raw;
        EXPECT_EQ(url.error().text(), want);
    }
}

}  // namespace
}  // namespace vesk
