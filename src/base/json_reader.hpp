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

// Which keys of one object that differ only in letter case the tree keeps: all of them, as
// nlohmann does, or only the one that comes last in the text, the one a reader that matches
// keys without regard to case takes (as for keys written the same twice).
enum class CaseTwins { KeepAll, KeepLast };

ReadOutcome readTree(std::string_view text, const ReadLimits& limits, nlohmann::json& out,
                     CaseTwins twins = CaseTwins::KeepAll);

}  // namespace vesk::json
