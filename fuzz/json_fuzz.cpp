/*
 * Feeds one input to the program's JSON reader and to a reference parser, and aborts when they
 * disagree on accepting it or on the tree. An accepted tree is then decoded into sample records,
 * where a mismatch of types is no failure. Last, whatever the parsers said, the input is written
 * out as a JSON string and must read back.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_reader.hpp"
#include "fuzz_input.hpp"
#include "json_reference.hpp"

// Service answers of any shape, read into the tree nlohmann builds (or refused by both) and into
// records of every kind the program uses; and any text written and read back.
namespace {

struct Inner {
    std::string Name;
    std::int64_t Size = 0;
};

// Stops at the first member that fails to decode, leaving the ones before it filled in.
vesk::Status readJson(const vesk::json::Value& v, Inner& out) {
    if (auto s = vesk::json::field(v, "name", out.Name); !s) return s;
    return vesk::json::field(v, "size", out.Size);
}

// One member for each kind of decoding: text, number, flag, list of records, optional record, map
// and list of texts.
struct Record {
    std::string ID;
    int Count = 0;
    bool Done = false;
    std::vector<Inner> Items;
    std::optional<Inner> One;
    std::map<std::string, std::string> Env;
    std::vector<std::string> Lines;
};

vesk::Status readJson(const vesk::json::Value& v, Record& out) {
    if (auto s = vesk::json::field(v, "id", out.ID); !s) return s;
    if (auto s = vesk::json::field(v, "count", out.Count); !s) return s;
    if (auto s = vesk::json::field(v, "done", out.Done); !s) return s;
    if (auto s = vesk::json::field(v, "items", out.Items); !s) return s;
    if (auto s = vesk::json::field(v, "one", out.One); !s) return s;
    if (auto s = vesk::json::field(v, "env", out.Env); !s) return s;
    return vesk::json::field(v, "lines", out.Lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = vesk::fuzz::text(data, size);
    auto parsed = vesk::json::parse(input);
    auto reference = vesk::testing::referenceTree(input);
    vesk::fuzz::check(parsed.has_value() == reference.has_value(), "read and refused alike");
    if (parsed) {
        // The program's own trees keep one key of each letter-case family; with all of them
        // kept, the reader builds nlohmann's tree.
        nlohmann::json all;
        (void)vesk::json::readTree(input, vesk::json::ReadLimits{10000, 500000}, all);
        vesk::fuzz::check(vesk::testing::sameTree(all, *reference), "the same tree");
    } else {
        // Empty input counts as blank too, as the search finds nothing in it. Only these four
        // whitespace characters count, so any other byte makes the refusal "invalid JSON".
        bool blank = input.find_first_not_of(" \t\r\n") == std::string_view::npos;
        vesk::fuzz::check(
            parsed.error().text() == (blank ? "unexpected end of JSON input" : "invalid JSON"),
            "the refusal is named");
    }
    if (auto& v = parsed) {
        // Results are dropped from here on: most inputs do not fit the record, and only a crash or
        // a sanitizer report matters.
        Record record;
        (void)vesk::json::get(*v, record);
        std::vector<Record> list;
        (void)vesk::json::get(*v, list);
        if (const auto* d = vesk::json::member(*v, "data")) (void)vesk::json::get(*d, record);
    }

    // The input serves as both key and value, so the escaping of each is tried with the same
    // bytes.
    std::map<std::string, std::string> map{{std::string(input), std::string(input)}};
    std::string written = vesk::json::write(vesk::json::object(map));
    // JSON's own punctuation has none of these three, so one found anywhere in the text came raw
    // from the input.
    vesk::fuzz::check(written.find_first_of("<>&") == std::string::npos, "<, > and & are escaped");
    std::map<std::string, std::string> back;
    vesk::fuzz::check(vesk::json::decode(written, back).has_value(), "what is written reads back");
    vesk::fuzz::check(back.size() == 1, "one member reads back");
    return 0;
}
