#include <gtest/gtest.h>

#include "main/placeholders.hpp"

namespace vesk::entry {
namespace {

TEST(FillPlaces, FillsOnlyTheNamedPlaces) {
    struct Case {
        std::string text;
        std::string filled;
    };
    const Case cases[] = {
        {"a {x} b {y}", "a 1 b two"},
        {"{x}{x}{y}", "11two"},
        {"", ""},
        {"no places", "no places"},
        // The shells' own braces, and names not given, stay.
        {"${x} { f; } {z} ${#y}", "$1 { f; } {z} ${#y}"},
        {"{ {x} }", "{ 1 }"},
        {"{x", "{x"},
        {"}{x}{", "}1{"},
        // What is put in is not filled again.
        {"{self}", "{x}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fillPlaces(c.text, {{"x", "1"}, {"y", "two"}, {"self", "{x}"}}), c.filled)
            << c.text;
    }
}

}  // namespace
}  // namespace vesk::entry
