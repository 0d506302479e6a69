#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "create/database_question.hpp"
#include "create/setup.hpp"

namespace vesk::create {
namespace {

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
        EXPECT_EQ(std::regex_match(want, namePattern()), !want.empty()) << want;
    }
}

TEST(NamePattern, AcceptsOnlyServiceNames) {
    for (const std::string& ok :
         std::vector<std::string>{"a", "9", "my-shop", std::string(63, 'x'), "a-b-c"}) {
        EXPECT_TRUE(std::regex_match(ok, namePattern())) << ok;
    }
    for (const std::string& bad :
         std::vector<std::string>{"", "-a", "a-", "A", "my_shop", std::string(64, 'x'), "é"}) {
        EXPECT_FALSE(std::regex_match(bad, namePattern())) << bad;
    }
}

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
