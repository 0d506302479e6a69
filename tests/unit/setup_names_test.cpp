/*
 * Checks how free text becomes a project name, which texts are valid names, and how a database
 * name is derived from a project. The slug results are fed back into the name check, so the two
 * must agree: a slug is either valid or empty. The name check is also held against a regular
 * expression as a second statement of the same rule.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "create/database_question.hpp"
#include "create/setup.hpp"

namespace vesk::create {
namespace {

// A run of unusable characters becomes one dash, and dashes at the ends go: in "Café Crème" the é
// and the space together give the first dash of "caf-cr-me".
TEST(Slug, MakesProjectNames) {
    const std::string seventy(70, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"My Shop_2024", "my-shop-2024"},
        {"  --web--  ", "web"},
        {"a...b", "a-b"},
        {seventy, std::string(63, 'a')},
        // Cut at 63 bytes, then the dash the cut leaves at the end goes.
        {std::string(62, 'a') + "-bcd", std::string(62, 'a')},
        {"日本語のアプリ", ""},
        {"Ελληνικά", ""},
        {"Café Crème", "caf-cr-me"},
        // Upper-case letters outside ASCII are lower-cased per code point first: the Kelvin sign
        // becomes k and the dotted capital I becomes i, both then kept.
        {"\u212aELVIN", "kelvin"},
        {"\u0130STANBUL", "istanbul"},
        {"ÉCOLE", "cole"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(slug(in), want) << in;
        EXPECT_EQ(namePattern(want), !want.empty()) << want;
    }
}

TEST(NamePattern, AcceptsOnlyServiceNames) {
    for (const std::string& ok :
         std::vector<std::string>{"a", "9", "my-shop", std::string(63, 'x'), "a-b-c"}) {
        EXPECT_TRUE(namePattern(ok)) << ok;
    }
    for (const std::string& bad :
         std::vector<std::string>{"", "-a", "a-", "A", "my_shop", std::string(64, 'x'), "é"}) {
        EXPECT_FALSE(namePattern(bad)) << bad;
    }
}

// Every text over a small alphabet up to `length` characters, the empty one included.
std::vector<std::string> allTexts(std::string_view alphabet, std::size_t length) {
    std::vector<std::string> out{""};
    // The range from..to covers the texts of the previous length; each is extended by one
    // character. The end is fixed before the loop appends, and indexes are used because growth may
    // move the elements.
    for (std::size_t from = 0, n = 1; n <= length; ++n) {
        std::size_t to = out.size();
        for (std::size_t i = from; i < to; ++i) {
            for (char c : alphabet) out.push_back(out[i] + c);
        }
        from = to;
    }
    return out;
}

TEST(NamePattern, AgreesWithItsRegularExpression) {
    const std::regex pattern("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$");
    // Nine characters up to length 4 give 1 + 9 + 81 + 729 + 6561 = 7381 texts, among them a lone
    // byte that is not valid UTF-8.
    std::vector<std::string> cases = allTexts("az09-A_ \xc3", 4);
    // These lengths straddle the limit of 1 + 61 + 1 = 63.
    for (std::size_t n : {61, 62, 63, 64, 65}) {
        cases.push_back(std::string(n, 'a'));
        cases.push_back(std::string(n - 1, 'a') + "-");
        cases.push_back("-" + std::string(n - 1, 'a'));
        cases.push_back("a" + std::string(n - 2, '-') + "a");
    }
    // The length is given because the text would otherwise end at the zero byte.
    cases.push_back(std::string("a\0b", 3));
    cases.push_back("a\n");
    for (const std::string& name : cases) {
        EXPECT_EQ(namePattern(name), std::regex_match(name, pattern)) << name;
    }
}

TEST(NamePattern, TakesAnyLengthInOnePass) {
    EXPECT_FALSE(namePattern(std::string(1'000'000, 'a')));
    EXPECT_FALSE(namePattern(std::string(1'000'000, '-')));
}

// The suffix is cut, not the project, until 40 bytes are used up: 37 leaves room for "-db", 38 for
// "-d", 39 for the dash. From 40 on no suffix remains, and 45 is cut to 40.
TEST(DatabaseName, KeepsWhatFitsInFortyBytes) {
    const struct {
        std::size_t length;
        std::string suffix;
    } cases[] = {
        {37, "-db"}, {38, "-d"}, {39, "-"}, {40, ""}, {45, ""},
    };
    for (const auto& c : cases) {
        std::string project(c.length, 'p');
        std::string want = project.substr(0, std::min<std::size_t>(c.length, 40)) + c.suffix;
        EXPECT_EQ(databaseName(project), want) << c.length;
        EXPECT_LE(databaseName(project).size(), 40u);
    }
    EXPECT_EQ(databaseName("shop"), "shop-db");
}

}  // namespace
}  // namespace vesk::create
