/*
 * Pins down how .env text becomes a set of variables, which names count as valid, and when reading
 * fails. The tests of readDotenv write a real file into a sandbox and compare the whole result, so
 * an extra variable fails as surely as a missing one. Lines that do not fit the rules are dropped
 * without an error; errors are kept for files that are too large or cannot be read.
 */
#include <regex>

#include <gtest/gtest.h>

#include "create/dotenv.hpp"
#include "sandbox.hpp"

namespace vesk::create {
namespace {

const std::string kMark = "\xEF\xBB\xBF";  // UTF-8 byte-order mark

struct DotenvCase {
    const char* what;
    std::string text;
    Variables want;
};

TEST(ReadDotenv, ReadsEachLineByTheRules) {
    // Quotes are removed only as a matching pair around the whole value. In A="x y" # note the
    // value does not end in a quote, so the note is cut and the quotes stay.
    const DotenvCase cases[] = {
        {"plain and spaced",
         "PORT=80\ngreeting = hello world\n",
         {{"PORT", "80"}, {"GREETING", "hello world"}}},
        {"export prefix", "export PORT=80\nexport   NAME = x\n", {{"PORT", "80"}, {"NAME", "x"}}},
        {"upper-case export is part of the name", "EXPORT PORT=80\n", {}},
        {"value keeps further equals signs", "URL=a=b=c\n", {{"URL", "a=b=c"}}},
        {"comments and lines without equals", "# NOTE=1\n#X=2\njust words\n\n", {}},
        {"double quotes keep blank and hash", "A=\"x # y\"\n", {{"A", "x # y"}}},
        {"single quotes, no escapes", "A='a\\nb'\n", {{"A", "a\\nb"}}},
        {"note after a quoted value", "A=\"x y\" # note\n", {{"A", "\"x y\""}}},
        {"note after a plain value", "A=value   # note\n", {{"A", "value"}}},
        {"hash without a blank stays", "A=a#b\n", {{"A", "a#b"}}},
        {"one quote is no pair", "A=\"\nB='x\"\n", {{"A", "\""}, {"B", "'x\""}}},
        {"empty quotes", "A=\"\"\n", {{"A", ""}}},
        {"bad names are skipped", "1ST=a\nMY-VAR=b\n=c\nOK_2=d\n", {{"OK_2", "d"}}},
        {"empty value counts", "NAME=\n", {{"NAME", ""}}},
        {"names upper-cased, later wins", "key=1\nKEY=2\nKey=3\n", {{"KEY", "3"}}},
        {"windows line ends",
         "A=1\r\nB=\"two\"\r\nC=3 # c\r\n",
         {{"A", "1"}, {"B", "two"}, {"C", "3"}}},
        {"no final line feed", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
        {"surrounding white space", "\t  A = 1 \t\n", {{"A", "1"}}},
        {"empty file", "", {}},
        {"byte-order mark before the first name",
         kMark + "FIRST=1\r\nSECOND=2\r\n",
         {{"FIRST", "1"}, {"SECOND", "2"}}},
        {"byte-order mark before an export", kMark + "export A=1\n", {{"A", "1"}}},
        {"only the leading mark is skipped",
         "A=1\n" + kMark + "B=2\nC=" + kMark + "\n",
         {{"A", "1"}, {"C", kMark}}},
        {"a mark alone", kMark, {}},
    };
    testing::Sandbox sandbox;
    for (const auto& c : cases) {
        sandbox.write(".env", c.text);
        auto got = readDotenv(sandbox.work() / ".env");
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.want) << c.what;
    }
}

TEST(VariableName, AgreesWithItsRegularExpression) {
    const std::regex pattern("^[A-Za-z_][A-Za-z0-9_]*$");
    std::vector<std::string> cases{""};
    const std::string alphabet = "aZ_09- =\xc3";
    // Each round extends only the names of the round before, so the nine characters give every
    // string of up to three: 1 + 9 + 81 + 729 = 820. The end is fixed before the inner loop
    // because that loop appends to the same vector.
    for (std::size_t from = 0, n = 1; n <= 3; ++n) {
        std::size_t to = cases.size();
        for (std::size_t i = from; i < to; ++i) {
            for (char c : alphabet) cases.push_back(cases[i] + c);
        }
        from = to;
    }
    // The single characters are the ASCII neighbours of the ranges A-Z, a-z and 0-9, where an
    // off-by-one comparison would show.
    for (const char* edge : {"@", "[", "`", "{", "/", ":", "A\n", "\tA"}) cases.push_back(edge);
    // The length is given because a plain literal would end at the zero byte and leave just "A".
    cases.push_back(std::string("A\0B", 3));
    for (const std::string& name : cases) {
        EXPECT_EQ(variableName(name), std::regex_match(name, pattern)) << name;
    }
}

TEST(ReadDotenv, LongNamesAreCheckedWithoutRecursion) {
    // A pattern matcher that recurses per character runs out of an 8 MiB stack long before this.
    const std::string longName(1'000'000, 'A');
    testing::Sandbox sandbox;
    // The middle name is spoilt only by its last character, so it has to be scanned to the end
    // before its line is dropped.
    sandbox.write(".env", longName + "=1\nB" + longName + "-=2\n_" + longName + "9=3\n");
    // The text is about 3 MB, far over kDotenvLimit, hence the explicit 4 MiB.
    auto got = readDotenv(sandbox.work() / ".env", 4u << 20);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Variables{{longName, "1"}, {"_" + longName + "9", "3"}}));
}

TEST(ReadDotenv, AFileBeyondTheLimitIsNotRead) {
    testing::Sandbox sandbox;
    sandbox.write(".env", "A=1\nB=22\n");  // 9 bytes
    auto fits = readDotenv(sandbox.work() / ".env", 9);
    ASSERT_TRUE(fits);
    EXPECT_EQ(*fits, (Variables{{"A", "1"}, {"B", "22"}}));
    // One byte too many yields an error, not the variables that would have fitted.
    auto over = readDotenv(sandbox.work() / ".env", 8);
    ASSERT_FALSE(over);
    EXPECT_TRUE(over.error().is(ErrorKind::TooLarge));
    // The limit of every reading is that of the files the analysis sends.
    EXPECT_EQ(kDotenvLimit, 256u * 1024);
}

TEST(ReadDotenv, FailsOnlyWhenTheFileCannotBeRead) {
    testing::Sandbox sandbox;
    EXPECT_FALSE(readDotenv(sandbox.work() / "missing.env"));
    // The path exists but has no text to read; an empty file, by contrast, succeeds with no
    // variables.
    EXPECT_FALSE(readDotenv(sandbox.work()));  // a folder
}

}  // namespace
}  // namespace vesk::create
