#include <gtest/gtest.h>

#include "base/json.hpp"

namespace vesk {
namespace {

struct Inner {
    std::string Slug;
};
Status readJson(const json::Value& v, Inner& out) { return json::field(v, "slug", out.Slug); }

struct Record {
    std::string Name;
    std::int64_t Count = 0;
    bool Flag = false;
    std::optional<Inner> Stack;
    std::vector<std::string> Lines;
    std::optional<int> Ahead;
};
Status readJson(const json::Value& v, Record& out) {
    if (auto s = json::field(v, "name", out.Name); !s) return s;
    if (auto s = json::field(v, "count", out.Count); !s) return s;
    if (auto s = json::field(v, "flag", out.Flag); !s) return s;
    if (auto s = json::field(v, "stack", out.Stack); !s) return s;
    if (auto s = json::field(v, "lines", out.Lines); !s) return s;
    return json::field(v, "queue_ahead", out.Ahead);
}

TEST(JsonRead, KeysMatchWithoutCaseAndUnknownKeysAreIgnored) {
    Record r;
    ASSERT_TRUE(json::decode(R"({"NAME":"web","Count":3,"flag":true,"sTaCk":{"SLUG":"next"},"x":1,
                                 "lines":["a","b"],"queue_ahead":2})", r));
    EXPECT_EQ(r.Name, "web");
    EXPECT_EQ(r.Count, 3);
    EXPECT_TRUE(r.Flag);
    ASSERT_TRUE(r.Stack);
    EXPECT_EQ(r.Stack->Slug, "next");
    EXPECT_EQ(r.Lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.Ahead, 2);
}

TEST(JsonRead, ExactKeyWinsOverFoldedOne) {
    Record r;
    ASSERT_TRUE(json::decode(R"({"Name":"folded","name":"exact"})", r));
    EXPECT_EQ(r.Name, "exact");
}

TEST(JsonRead, MissingAndNullLeaveFieldsAlone) {
    Record r;
    r.Name = "kept";
    ASSERT_TRUE(json::decode(R"({"name":null,"stack":null,"queue_ahead":null})", r));
    EXPECT_EQ(r.Name, "kept");
    EXPECT_FALSE(r.Stack);
    EXPECT_FALSE(r.Ahead);
    ASSERT_TRUE(json::decode("null", r));
}

TEST(JsonRead, WrongKindsAreErrors) {
    for (const char* text : {R"({"name":1})", R"({"count":"1"})", R"({"count":1.5})", R"({"flag":"true"})",
                             R"({"lines":"a"})", R"({"stack":[]})", R"([])", R"("x")", "", "{", "nope"}) {
        Record r;
        EXPECT_FALSE(json::decode(text, r)) << text;
    }
}

TEST(JsonRead, InvalidUtf8BecomesReplacementAndDepthIsBounded) {
    Record r;
    ASSERT_TRUE(json::decode("{\"name\":\"a\xff" "b\"}", r));
    EXPECT_EQ(r.Name, "a\xef\xbf\xbd" "b");
    std::string deep(20000, '[');
    EXPECT_FALSE(json::parse(deep));
}

TEST(JsonWrite, CompactOrderedAndEscaped) {
    json::Ordered o = json::Ordered::object();
    o["zeta"] = "<b>&</b>";
    o["alpha"] = json::object(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}});
    o["bad"] = "x\xff";
    EXPECT_EQ(json::write(o),
              R"({"zeta":"\u003cb\u003e\u0026\u003c/b\u003e","alpha":{"a":"1","b":"2"},"bad":"x)"
              "\xef\xbf\xbd" R"("})");
}

TEST(JsonWrite, IndentedWithTwoSpacesAndNoFinalLineEnd) {
    json::Ordered o = json::Ordered::object();
    o["id"] = "a1";
    o["name"] = "web";
    EXPECT_EQ(json::writeIndented(o), "{\n  \"id\": \"a1\",\n  \"name\": \"web\"\n}");
}

TEST(JsonWrite, OutputEscapesEveryTerminalControlAndKeepsTheText) {
    // ESC, BEL, DEL, U+009B (a one-character CSI) and U+0085 around text that must stay as it is.
    const std::string text =
        "a\x1b[2J\x07" "b\x7f\xc2\x9b"
        "c\xc2\x85\xc2\xa0é\tz";
    json::Ordered o = json::Ordered::object();
    o["line"] = text;
    const std::string written = json::writeOutput(o);
    EXPECT_EQ(written, R"({"line":"a\u001b[2J\u0007b\u007f\u009bc\u0085)"
                       "\xc2\xa0é"
                       R"(\tz"})");
    for (unsigned char c : written) {
        EXPECT_TRUE(c >= 0x20 && c != 0x7f) << int(c);
    }
    EXPECT_EQ(json::parse(written)->at("line"), text);
}

}  // namespace
}  // namespace vesk
