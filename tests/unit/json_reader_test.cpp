#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "base/json_reader.hpp"
#include "json_reference.hpp"

namespace vesk {
namespace {

using testing::referenceTree;
using testing::sameTree;

// Texts where a reader of its own most easily parts from nlohmann's: each must give the same tree,
// number kinds and signs of zero included, or be refused by both.
const std::string kTexts[] = {
    // Whole numbers at the edges of int64 and uint64, and past them.
    "0",
    "-0",
    "1",
    "-1",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775807",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "-18446744073709551616",
    "123456789012345678901234567890",
    "1" + std::string(400, '0'),
    "-1" + std::string(400, '0'),
    // Fractions and exponents, overflow and underflow, the smallest doubles, long mantissas.
    "0.0",
    "-0.0",
    "-0e0",
    "0e-999999999999999999999",
    "1e400",
    "-1e400",
    "1e-400",
    "-1e-400",
    "1E2",
    "1e+2",
    "1e-2",
    "2.5E-3",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "4.9e-324",
    "2.4703282292062328e-324",
    "2.4703282292062327e-324",
    "2.2250738585072011e-308",
    "3.14159265358979323846264338327950288419716939937510",
    "0." + std::string(400, '0') + "1",
    "1e99999999999999999999",
    "0.1e310",
    "100e-330",
    "9007199254740993",
    "[1,2.5,-3,1e2]",
    // Numbers that are not JSON.
    "01",
    "-01",
    "1.",
    ".5",
    "-",
    "+1",
    "1e",
    "1e+",
    "1.0e-",
    "0x10",
    "NaN",
    "-Infinity",
    "1.5.2",
    "--1",
    "1e2e3",
    "[01]",
    "[1.]",
    // Escapes, surrogates, controls.
    R"("\"\\\/\b\f\n\r\t")",
    R"("\u0000")",
    R"("a\u0000b")",
    R"("\u00e9\u00E9")",
    R"("\u20AC")",
    R"("\uD83D\uDE00")",
    R"("\ud83d\ude00x")",
    R"("\uD83D")",
    R"("\uDE00")",
    R"("\uD83Dx")",
    R"("\uD83D\u0041")",
    R"("\uD83D\uD83D")",
    R"("\uD83D\")",
    R"("\uDBFF\uDFFF")",
    R"("\u12")",
    R"("\u12G4")",
    R"("\x")",
    R"("\')",
    R"("\U0041")",
    "\"\\",
    "\"\\u",
    "\"a\x01\"",
    "\"a\tb\"",
    "\"a\nb\"",
    "\"\x1f\"",
    "\"\x7f\"",
    "\"abc",
    "\"",
    "\"é😀\"",
    "\"\xef\xbf\xbd\"",
    "\"\xef\xbf\xbe\"",
    R"(["a\"b","c\\"])",
    // Bytes that are not UTF-8, in strings, keys and elsewhere.
    "\"\xff\"",
    "\"a\xff"
    "b\"",
    "\"\xc3\"",
    "\"\xe2\x82\"",
    "\"\xed\xa0\x80\"",
    "\"\xc0\xaf\"",
    "\"\xf4\x90\x80\x80\"",
    "\"\xf0\x9f\x98\"",
    "\"\x80\x80\x80\"",
    "{\"na\xffme\":\"x\"}",
    "[1,\xff]",
    "\xff",
    "\"\\\xff\"",
    "\"\\u00e9\xfe\\n\"",
    "\"\xc3\xa9\xef\xbf\xbd\x80\"",
    // Space, byte order marks, trailing text, nothing at all.
    "",
    " ",
    " \t\r\n",
    " \t\r\n[ 1 , 2 ]\n ",
    "\f1",
    "\v1",
    "\xc2\xa0"
    "1",
    "[1] x",
    "{} {}",
    "1 2",
    // A NUL byte where a token would start ends the text.
    std::string("[1]\0x", 5),
    std::string("1\0\xed", 3),
    std::string("[1,\0]", 5),
    std::string("\0", 1),
    std::string("\"a\0\"", 4),
    std::string("{\"a\":1\0}", 8),
    "\xEF\xBB\xBF[1]",
    "\xEF\xBB\xBF",
    "\xEF\xBB[1]",
    " \xEF\xBB\xBF[1]",
    "\xEF\xBB\xBF\xEF\xBB\xBF[1]",
    // Structure.
    "{}",
    "[]",
    "[[]]",
    "{\"a\":{}}",
    R"({"a":1,"a":2})",
    R"({"a":[1],"A":[2],"a":{"b":3}})",
    R"({"a":1,})",
    "[1,]",
    "[,1]",
    "{,}",
    R"({"a" 1})",
    "{1:2}",
    R"({"a":})",
    R"({"a"})",
    "[",
    "]",
    "{",
    "}",
    "[1",
    R"({"a":1)",
    "[1}",
    "{\"a\":1]",
    R"({"a":[{"b":null}],"c":true})",
    "true",
    "false",
    "null",
    "tru",
    "truex",
    "nul",
    "falsey",
    "True",
    "[true,false,null]",
    "\"\"",
    "{\"\":\"\"}",
    "[\"\",{}]",
};

TEST(JsonReader, BuildsTheTreeNlohmannBuilds) {
    for (const std::string& text : kTexts) {
        auto mine = json::parse(text);
        auto reference = referenceTree(text);
        ASSERT_EQ(mine.has_value(), reference.has_value()) << text;
        if (mine) {
            // The program's own trees keep the last of keys that differ only in letter case; with
            // all of them kept, the tree is nlohmann's.
            nlohmann::json all;
            ASSERT_EQ(json::readTree(text, json::ReadLimits{10000, 500000}, all),
                      json::ReadOutcome::Read)
                << text;
            EXPECT_TRUE(sameTree(all, *reference))
                << text << "\n  read as " << all.dump() << "\n  nlohmann " << reference->dump();
        } else {
            bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
            EXPECT_EQ(mine.error().text(), blank ? "unexpected end of JSON input" : "invalid JSON")
                << text;
        }
    }
}

// Asked to, the reader keeps every key as nlohmann does; the program's own trees keep only the
// last of keys that differ in letter case.
TEST(JsonReader, KeepsCaseTwinsOnlyWhenAsked) {
    const std::string texts[] = {
        R"({"Email":"a","email":"b"})",
        R"({"email":"b","EMAIL":"a","x":{"K":1,"k":2}})",
        "{\"\u212a\":1,\"k\":2,\"K\":3}",
    };
    for (const std::string& text : texts) {
        nlohmann::json all;
        ASSERT_EQ(json::readTree(text, json::ReadLimits{100, 100}, all), json::ReadOutcome::Read);
        EXPECT_TRUE(sameTree(all, *referenceTree(text))) << text;
        nlohmann::json last;
        ASSERT_EQ(json::readTree(text, json::ReadLimits{100, 100}, last, json::CaseTwins::KeepLast),
                  json::ReadOutcome::Read);
        EXPECT_LT(last.size(), all.size()) << text;
    }
    nlohmann::json last;
    ASSERT_EQ(json::readTree(texts[1], json::ReadLimits{100, 100}, last, json::CaseTwins::KeepLast),
              json::ReadOutcome::Read);
    EXPECT_EQ(last, nlohmann::json::parse(R"({"EMAIL":"a","x":{"k":2}})"));
    ASSERT_EQ(json::readTree(texts[2], json::ReadLimits{100, 100}, last, json::CaseTwins::KeepLast),
              json::ReadOutcome::Read);
    EXPECT_EQ(last, nlohmann::json::parse(R"({"K":3})"));
}

TEST(JsonReader, RefusalsSayWhatWasWrong) {
    std::string many = "[";
    for (int i = 0; i < 500000; ++i) many += "0,";
    // A list, an object and 249,999 members: its next key is the 500,001st value.
    std::string keys = "[{";
    for (int i = 0; i < 249999; ++i) keys += "\"k" + std::to_string(i) + "\":0,";
    const std::string deep(10001, '[');
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"too deep after a fault", "[x" + deep, "exceeded max depth"},
        {"too deep before a fault", deep + "x", "exceeded max depth"},
        {"brackets in a string",
         "[\"[[[\"," + std::string(9999, '[') + std::string(9999, ']') + "]", ""},
        {"too many before a fault", many + "x]", "more than 500000 values"},
        {"a fault before too many", "[x," + many.substr(1) + "0]", "invalid JSON"},
        {"keys count as values", keys + "\"last\"", "more than 500000 values"},
        {"cut inside that key", keys + "\"las", "invalid JSON"},
    };
    for (const auto& c : cases) {
        auto v = json::parse(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(v) << c.what;
        } else {
            ASSERT_FALSE(v) << c.what;
            EXPECT_EQ(v.error().text(), c.error) << c.what;
        }
    }
}

// A long string costs its length once more than the text: not the doubling of a growing buffer,
// nor three bytes for each of its bytes where a few of them are not UTF-8.
TEST(JsonReader, LongStringsAreSizedOnce) {
    const std::size_t n = 4u << 20;
    const struct {
        const char* what;
        std::string text;
        std::size_t length;
    } cases[] = {
        {"plain", "\"" + std::string(n, 'x') + "\"", n},
        {"escaped", "\"\\n" + std::string(n, 'x') + "\"", n + 1},
        {"escaped last", "\"" + std::string(n, 'x') + "\\u00e9\"", n + 2},
        {"one stray byte", "\"\xff" + std::string(n, 'x') + "\"", n + 3},
        {"all stray bytes", "\"" + std::string(n, '\xff') + "\"", 3 * n},
    };
    for (const auto& c : cases) {
        auto v = json::parse(c.text);
        ASSERT_TRUE(v) << c.what;
        const auto& s = v->get_ref<const std::string&>();
        EXPECT_EQ(s.size(), c.length) << c.what;
        EXPECT_LE(s.capacity(), std::max(c.text.size(), c.length)) << c.what;
    }
}

}  // namespace
}  // namespace vesk
