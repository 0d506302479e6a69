#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

// The one place that knows how the program reads and writes JSON.
//
// Reading: object keys match fields without regard to letter case, and of keys that differ only
// in letter case the last in the text counts, as of keys written the same twice (what a proxy or
// a log reading the text sees too, whatever the order of their bytes); unknown keys are ignored,
// a missing key or a null leaves the field as it was, and a value of the wrong kind is an error. A
// record type R is read by a function `Status readJson(const json::Value&, R&)` found by
// argument-dependent lookup, which calls `json::field` for each of its keys.
//
// Writing: compact; records keep the order in which their fields are added, maps are written in
// ascending key order; "<", ">" and "&" become \u003c, \u003e and \u0026, invalid UTF-8 becomes
// U+FFFD. Only the session and link files are indented, by two spaces.
namespace vesk::json {

using Value = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// The tree of `text`. Of the keys of one object that differ only in letter case, it holds the
// one that comes last in the text, so a map read from it has one key of each such family.
Result<Value> parse(std::string_view text);

// The member of `object` named `key` without regard to letter case (a tree from `parse` holds
// one at most). Null when there is none or `object` is not an object.
const Value* member(const Value& object, std::string_view key);

Status get(const Value& v, std::string& out);
Status get(const Value& v, std::int64_t& out);
Status get(const Value& v, int& out);
Status get(const Value& v, bool& out);
// Keeps the raw JSON text of a member (used where a member may take several shapes).
Status get(const Value& v, Value& out);

template <class T>
Status get(const Value& v, std::vector<T>& out);
template <class T>
Status get(const Value& v, std::optional<T>& out);
template <class T>
Status get(const Value& v, std::map<std::string, T>& out);

Error typeError(const Value& v, std::string_view want);

// A record: null leaves it alone, an object is read field by field, anything else is an error.
template <class T>
    requires requires(const Value& v, T& t) { readJson(v, t); }
Status get(const Value& v, T& out) {
    if (v.is_null()) return {};
    if (!v.is_object()) return std::unexpected(typeError(v, "object"));
    return readJson(v, out);
}

template <class T>
Status field(const Value& object, std::string_view key, T& out) {
    const Value* m = member(object, key);
    if (m == nullptr) return {};
    return get(*m, out);
}

template <class T>
Status get(const Value& v, std::vector<T>& out) {
    if (v.is_null()) {
        out.clear();
        return {};
    }
    if (!v.is_array()) return std::unexpected(typeError(v, "array"));
    std::vector<T> items(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (auto s = get(v[i], items[i]); !s) return s;
    }
    out = std::move(items);
    return {};
}

template <class T>
Status get(const Value& v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    T item{};
    if (auto s = get(v, item); !s) return s;
    out = std::move(item);
    return {};
}

template <class T>
Status get(const Value& v, std::map<std::string, T>& out) {
    if (v.is_null()) return {};
    if (!v.is_object()) return std::unexpected(typeError(v, "object"));
    for (const auto& [key, item] : v.items()) {
        if (auto s = get(item, out[key]); !s) return s;
    }
    return {};
}

// Decodes a whole text into `out` with the reading rules.
template <class T>
Status decode(std::string_view text, T& out) {
    auto v = parse(text);
    if (!v) return std::unexpected(v.error());
    return get(*v, out);
}

// A map as a JSON object with its members in ascending key order.
template <class T>
Ordered object(const std::map<std::string, T>& map) {
    Ordered o = Ordered::object();
    for (const auto& [key, value] : map) o[key] = value;
    return o;
}

std::string write(const Ordered& v);
std::string writeIndented(const Ordered& v);
// A document as a command prints it (--json): `write`, with DEL and the C1 control characters
// escaped too, so that no byte of it can drive a terminal whatever the strings hold.
std::string writeOutput(const Ordered& v);

}  // namespace vesk::json
