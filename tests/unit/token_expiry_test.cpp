/*
 * Checks when an access token counts as about to expire, and the base64url decoding of its
 * payload. The helpers build three-part tokens around a given JSON payload, and expiresSoon judges
 * them against a fixed time, so results don't depend on the real clock.
 */
#include <gtest/gtest.h>

#include "tokens.hpp"

#include "api/token_refresh.hpp"

namespace vesk::api {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

const system_clock::time_point kNow{seconds(1'800'000'000)};

std::string encode(std::string_view data) { return local::base64url(data); }

std::string token(const std::string& payload) {
    return "eyJhbGciOiJIUzI1NiJ9." + encode(payload) + ".c2ln";
}

// The base number repeats kNow and must change together with it.
std::string expiringIn(long long s) {
    return token("{\"exp\":" + std::to_string(1'800'000'000 + s) + "}");
}

TEST(ExpiresSoon, WithinAMinuteOfExp) {
    // The limit is strict: 59 seconds left is soon, 60 is not. Without a usable whole number in
    // exp the answer is false, and so it is for 0, while -5 counts as past.
    const std::pair<std::string, bool> cases[] = {
        {expiringIn(59), true},
        {expiringIn(61), false},
        {expiringIn(60), false},
        {expiringIn(0), true},
        {expiringIn(-3600), true},
        {token(R"({"sub":"u1","EXP":1800000030})"), true},  // keys match without regard to case
        {token(R"({"sub":"u1"})"), false},
        {token(R"({"exp":0})"), false},
        {token(R"({"exp":null})"), false},
        {token(R"({"exp":1800000030.5})"), false},
        {token(R"({"exp":"1800000030"})"), false},
        {token(R"([1800000030])"), false},
        {token("not json"), false},
        {token(R"({"exp":-5})"), true},
        {token(R"({"exp":9223372036854775807})"), false},
        {"", false},
        {"opaque-token", false},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(expiresSoon(t, kNow), want) << t;
}

TEST(ExpiresSoon, OnlyThreePartsWithoutPadding) {
    // 19 bytes encode to 26 characters, which is why padding would add two "=".
    std::string payload = encode(R"({"exp": 1800000001})");
    EXPECT_TRUE(expiresSoon("h." + payload + ".s", kNow));
    EXPECT_FALSE(expiresSoon("h." + payload, kNow));
    EXPECT_FALSE(expiresSoon("h." + payload + ".s.x", kNow));
    // 19 bytes of payload: standard base64 would pad it, which the token form leaves out.
    EXPECT_FALSE(expiresSoon("h." + payload + "==.s", kNow));
    EXPECT_FALSE(expiresSoon("h." + payload + "=.s", kNow));
    EXPECT_FALSE(expiresSoon("h." + payload.substr(0, payload.size() - 2) + "+/.s", kNow));
}

TEST(DecodeBase64URL, UrlAlphabetWithoutPadding) {
    EXPECT_EQ(decodeBase64URL(""), "");
    EXPECT_EQ(decodeBase64URL("Zm9v"), "foo");
    EXPECT_EQ(decodeBase64URL("Zm9vYg"), "foob");
    EXPECT_EQ(decodeBase64URL("Zm9vYmE"), "fooba");
    EXPECT_EQ(decodeBase64URL("-_-_"), "\xfb\xff\xbf");
    // Line breaks are skipped.
    EXPECT_EQ(decodeBase64URL("Zm9v\nYmE"), "fooba");
    // The fifth character carries only six bits, too few for a byte, so the input is refused.
    EXPECT_EQ(decodeBase64URL("Zm9vY"), std::nullopt);
    EXPECT_EQ(decodeBase64URL("Zm9vYg=="), std::nullopt);
    EXPECT_EQ(decodeBase64URL("+/+/"), std::nullopt);
}

}  // namespace
}  // namespace vesk::api
