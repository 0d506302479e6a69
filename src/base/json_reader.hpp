#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

// Builds a JSON tree straight from the text, without recursion and without a token buffer: each
// string is unescaped into a string sized once from its span in the text, so that a text holding
// one very long string costs that string twice (text and tree) and no more. The tree is the one
// nlohmann's own parser builds from the same text (numbers typed as it types them, the last of
// duplicate keys kept, a leading byte order mark skipped, nothing read past a NUL byte after
// the value); bytes that are not UTF-8 read as U+FFFD. json::parse holds the limits and the error
// texts.
namespace vesk::json {

struct ReadLimits {
    int maxDepth;
    // Values and object keys together.
    std::size_t maxValues;
};

enum class ReadOutcome { Read, Invalid, TooDeep, TooMany };

ReadOutcome readTree(std::string_view text, const ReadLimits& limits, nlohmann::json& out);

}  // namespace vesk::json
