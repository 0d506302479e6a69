/*
 * Decodes JSON texts into two small record types and writes ordered objects back out, comparing
 * the fields, error texts and exact bytes. json::decode fills its target through the readJson
 * overload for the target's type, and each overload pulls its keys one by one with json::field and
 * hands back the first failure. Most tests look at the filled fields, while the bounds on depth
 * and value count are checked on the result of json::parse. The JsonWrite tests go the other way,
 * from an ordered object to text.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"

namespace vesk {
namespace {

// The nested record: its slug tells which of several "stack" objects was read.
struct Inner {
    std::string Slug;
};
// Found by argument-dependent lookup from the templates in json.hpp, so it has to stay in the
// namespace of Inner.
Status readJson(const json::Value& v, Inner& out) {
    return json::field(v, "slug", out.Slug);
}

// Holds one field for each kind of value: text, whole number, flag, nested object, list and
// optional number. The initial values count, since the cases below expect 0 or an empty text where
// a key is missing or null.
struct Record {
    std::string Name;
    std::int64_t Count = 0;
    bool Flag = false;
    std::optional<Inner> Stack;
    std::vector<std::string> Lines;
    std::optional<int> Ahead;
};
// Fields are read in the order written here, not in that of the text, and the first failure ends
// the reading, so the fields after it keep what they held.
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
                                 "lines":["a","b"],"queue_ahead":2})",
                             r));
    EXPECT_EQ(r.Name, "web");
    EXPECT_EQ(r.Count, 3);
    EXPECT_TRUE(r.Flag);
    // Asserted rather than expected, because the next line dereferences it.
    ASSERT_TRUE(r.Stack);
    EXPECT_EQ(r.Stack->Slug, "next");
    EXPECT_EQ(r.Lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.Ahead, 2);
}

// The exact key is also the last one here. With the order turned round the folded key wins, as the
// "capital last" case below shows.
TEST(JsonRead, ExactKeyAfterFoldedOneWins) {
    Record r;
    ASSERT_TRUE(json::decode(R"({"Name":"folded","name":"exact"})", r));
    EXPECT_EQ(r.Name, "exact");
}

// Of keys that match one field, the last in the text counts, whatever their letter case and the
// order of their bytes: what a proxy or a log reading the same text takes the value to be.
TEST(JsonRead, KeysDifferingOnlyInCaseAreReadInDocumentOrder) {
    // A row gives the whole expected record, so fields its text does not name stand at their
    // defaults. The slug has three states: nothing for no stack, an empty text for a stack without
    // a slug, or the slug itself. In "the last object stands whole" the result is empty and not
    // "a", because twin objects replace each other and are not merged.
    const struct {
        const char* what;
        std::string text;
        std::string name;
        std::int64_t count;
        std::optional<std::string> slug;  // nothing: no stack at all
    } cases[] = {
        {"exact twice", R"({"name":"a","name":"b"})", "b", 0, std::nullopt},
        {"capital first", R"({"Name":"a","name":"b"})", "b", 0, std::nullopt},
        {"capital last", R"({"name":"b","Name":"a"})", "a", 0, std::nullopt},
        {"capitals sort first in bytes", R"({"name":"x","NAME":"y","Name":"z"})", "z", 0,
         std::nullopt},
        {"a family comes back", R"({"NAME":"y","name":"x","nAmE":"w","NAME":"v"})", "v", 0,
         std::nullopt},
        {"kelvin sign folds to k", "{\"stac\u212a\":{\"slug\":\"k\"},\"stack\":{\"slug\":\"s\"}}",
         "", 0, "s"},
        {"kelvin sign last", "{\"stack\":{\"slug\":\"s\"},\"STAC\u212A\":{\"slug\":\"k\"}}", "", 0,
         "k"},
        {"a null last leaves the field as it was", R"({"name":"a","Name":null})", "", 0,
         std::nullopt},
        {"an earlier value of the wrong kind is no error", R"({"count":"3","Count":3})", "", 3,
         std::nullopt},
        {"other fields stay between twins", R"({"Name":"a","count":2,"name":"b"})", "b", 2,
         std::nullopt},
        {"nested twins", R"({"stack":{"SLUG":"a","slug":"b","Slug":"c"}})", "", 0, "c"},
        {"the last object stands whole", R"({"stack":{"slug":"a"},"Stack":{}})", "", 0, ""},
        {"nested, then the outer twin", R"({"Stack":{"slug":"a","SLUG":"b"},"stack":{"Slug":"c"}})",
         "", 0, "c"},
        {"a null object last", R"({"stack":{"slug":"a"},"STACK":null})", "", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new record for each case: null and missing keys leave a field alone, so a value from
        // the case before would show through.
        Record r;
        ASSERT_TRUE(json::decode(c.text, r)) << c.what;
        EXPECT_EQ(r.Name, c.name) << c.what;
        EXPECT_EQ(r.Count, c.count) << c.what;
        ASSERT_EQ(r.Stack.has_value(), c.slug.has_value()) << c.what;
        if (c.slug) {
            EXPECT_EQ(r.Stack->Slug, *c.slug) << c.what;
        }
    }
    // Twins are settled within each object, so the two list items give "b" and "d" independently.
    std::vector<Record> list;
    ASSERT_TRUE(json::decode(R"([{"name":"a","Name":"b"},{"NAME":"c","name":"d"}])", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "b");
    EXPECT_EQ(list[1].Name, "d");
}

// A map holds one key of each letter-case family, the last one, as a record would read it.
TEST(JsonRead, MapsKeepTheLastOfKeysDifferingOnlyInCase) {
    std::map<std::string, std::string> map;
    ASSERT_TRUE(json::decode(R"({"FOO":"1","bar":"2","foo":"3","Baz":"4"})", map));
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"Baz", "4"}, {"bar", "2"}, {"foo", "3"}}));
}

// Every key costs one look-up however many case variants of one name an answer holds.
TEST(JsonRead, ManyCaseVariantsOfOneKeyAreReadQuickly) {
    std::string text = "{";
    const std::string name = "abcdefghijklmnop";
    // Each bit of the counter raises one of the 16 letters, which gives 65,536 spellings: 0 leaves
    // all small, 5 (bits 0 and 2) gives "AbCdefghijklmnop", and 65,535 is all capitals.
    for (unsigned bits = 0; bits < (1u << name.size()); ++bits) {
        std::string key = name;
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (bits & (1u << i)) key[i] = static_cast<char>(key[i] - 'a' + 'A');
        }
        text += "\"" + key + "\":" + std::to_string(bits) + ",";
    }
    // Closes the list after the trailing comma, and adds the second member that the size check
    // counts.
    text += "\"other\":0}";
    auto v = json::parse(text);
    ASSERT_TRUE(v);
    // The whole family has shrunk to one member beside "other". Its value is that of the last
    // spelling, 65,535, and it is found although the look-up uses small letters and the key kept
    // is in capitals.
    ASSERT_EQ(v->size(), 2u);
    const json::Value* last = json::member(*v, name);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get<unsigned>(), (1u << name.size()) - 1);
}

TEST(JsonRead, MissingAndNullLeaveFieldsAlone) {
    Record r;
    r.Name = "kept";
    ASSERT_TRUE(json::decode(R"({"name":null,"stack":null,"queue_ahead":null})", r));
    EXPECT_EQ(r.Name, "kept");
    EXPECT_FALSE(r.Stack);
    EXPECT_FALSE(r.Ahead);
    // A bare null is accepted for a whole record as it is for a field, while a list or a string in
    // its place is refused in the next test.
    ASSERT_TRUE(json::decode("null", r));
}

// The texts go from a field of the wrong kind, through a whole text of the wrong kind, to text
// that is not JSON. A count of 1.5 is refused, not cut to 1.
TEST(JsonRead, WrongKindsAreErrors) {
    for (const char* text :
         {R"({"name":1})", R"({"count":"1"})", R"({"count":1.5})", R"({"flag":"true"})",
          R"({"lines":"a"})", R"({"stack":[]})", R"([])", R"("x")", "", "{", "nope"}) {
        Record r;
        EXPECT_FALSE(json::decode(text, r)) << text;
    }
}

TEST(JsonRead, InvalidUtf8BecomesReplacementAndDepthIsBounded) {
    Record r;
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and "b" is one.
    ASSERT_TRUE(
        json::decode("{\"name\":\"a\xff"
                     "b\"}",
                     r));
    EXPECT_EQ(r.Name,
              "a\xef\xbf\xbd"
              "b");
    // Twice the depth allowed; the exact border and its message are checked in
    // NestingAndValueCountAreBounded.
    std::string deep(20000, '[');
    EXPECT_FALSE(json::parse(deep));
}

TEST(JsonRead, InvalidUtf8InEveryPlaceBecomesReplacement) {
    const std::string fffd = "\xef\xbf\xbd";
    // Each replacement is three bytes long and the count of them matters: two bytes of a cut
    // sequence give two, the three bytes of a surrogate give three. Valid characters and escapes
    // beside a stray byte are kept, and a stray byte in a key only makes that key match no field.
    const struct {
        std::string text;
        std::string name;
    } cases[] = {
        {"{\"name\":\"\xff\"}", fffd},
        {"{\"name\":\"\xc3\"}", fffd},                        // a sequence cut by the quote
        {"{\"name\":\"\xe2\x82\"}", fffd + fffd},             // two bytes of three
        {"{\"name\":\"\xed\xa0\x80\"}", fffd + fffd + fffd},  // a surrogate
        {"{\"name\":\"\xc3\xa9\xef\xbf\xbd\x80\"}", "\xc3\xa9" + fffd + fffd},
        {"{\"na\xffme\":\"x\",\"name\":\"y\"}", "y"},
        {"{\"name\":\"\\\"\xff\\\\\"}", "\"" + fffd + "\\"},
    };
    for (const auto& c : cases) {
        Record r;
        ASSERT_TRUE(json::decode(c.text, r)) << c.text;
        EXPECT_EQ(r.Name, c.name) << c.text;
    }
    // Outside strings a stray byte is still an error.
    EXPECT_FALSE(json::parse("[1,\xff]"));
}

TEST(JsonRead, NestingAndValueCountAreBounded) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(10000)));
    auto deep = json::parse(nested(10001));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "exceeded max depth");

    // Values and keys both count: a list of 500,000 values in all is read, one more is not.
    auto list = [](std::size_t values, const std::string& item) {
        // The outer list is a value itself, so the loop starts at 1 and writes one item fewer than
        // asked for.
        std::string text = "[";
        for (std::size_t i = 1; i < values; ++i) text += (i > 1 ? "," : "") + item;
        return text + "]";
    };
    // An item "0" counts once, so this text holds 499,999 items and the list: exactly 500,000. An
    // item "[0]" counts twice, which makes 2 x 249,999 + 1 = 499,999.
    EXPECT_TRUE(json::parse(list(500000, "0")));
    EXPECT_TRUE(json::parse(list(250000, "[0]")));
    // Just past the bound: 500,001 for the plain list, 2 x 250,000 + 1 = 500,001 for the nested
    // one, and 3 x 166,667 + 1 = 500,002 for the objects, where object, key and value each count.
    for (const std::string& text :
         {list(500001, "0"), list(250001, "[0]"), list(166668, "{\"k\":0}")}) {
        auto many = json::parse(text);
        ASSERT_FALSE(many) << text.substr(0, 20);
        EXPECT_EQ(many.error().text(), "more than 500000 values");
    }
}

TEST(JsonWrite, CompactOrderedAndEscaped) {
    // Ordered keeps the order of insertion, so "zeta" stays ahead of "alpha", while the keys
    // inside "alpha" come sorted from the std::map.
    json::Ordered o = json::Ordered::object();
    o["zeta"] = "<b>&</b>";
    o["alpha"] = json::object(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}});
    o["bad"] = "x\xff";
    EXPECT_EQ(json::write(o),
              R"({"zeta":"\u003cb\u003e\u0026\u003c/b\u003e","alpha":{"a":"1","b":"2"},"bad":"x)"
              "\xef\xbf\xbd"
              R"("})");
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
        "a\x1b[2J\x07"
        "b\x7f\xc2\x9b"
        "c\xc2\x85\xc2\xa0é\tz";
    json::Ordered o = json::Ordered::object();
    o["line"] = text;
    const std::string written = json::writeOutput(o);
    // U+009B and U+0085 are two bytes each in UTF-8 but become one escape each. U+00A0 lies just
    // past the control range and stays as its bytes, and the tab takes its short form.
    EXPECT_EQ(written, R"({"line":"a\u001b[2J\u0007b\u007f\u009bc\u0085)"
                       "\xc2\xa0é"
                       R"(\tz"})");
    // The bytes are read as unsigned, since with a signed char those of "é" would be negative and
    // fail the comparison.
    for (unsigned char c : written) {
        EXPECT_TRUE(c >= 0x20 && c != 0x7f) << int(c);
    }
    // The escapes are only another spelling: parsing gives back the text with its controls.
    EXPECT_EQ(json::parse(written)->at("line"), text);
}

}  // namespace
}  // namespace vesk
