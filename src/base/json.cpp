#include "base/json.hpp"

#include "base/json_reader.hpp"
#include "base/unicode.hpp"

namespace vesk::json {

namespace {

// The reader refuses what the service may still send: absurd nesting, and more values than any
// answer of the service holds (a tree costs up to a hundred bytes per value, so 32 MiB of "[]"
// would otherwise take gigabytes). Bytes that are not UTF-8 become U+FFFD, as the service's own
// encoder would have written them.
constexpr int kMaxDepth = 10000;
constexpr std::size_t kMaxValues = 500'000;

// Whether the text nests deeper than the limit, counting brackets outside strings: for a text
// the reader refuses, this decides which refusal the caller hears.
bool tooDeep(std::string_view text) {
    bool inString = false, escaped = false;
    int depth = 0;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

const char* kindName(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return "bool";
        case Value::value_t::string:
            return "string";
        case Value::value_t::array:
            return "array";
        case Value::value_t::object:
            return "object";
        default:
            return "number";
    }
}

std::string escapeHtml(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The writer already escapes U+0000-U+001F; DEL and U+0080-U+009F (C2 80-C2 9F in UTF-8, which
// can only stand inside a string of the written document) are the rest of what a terminal acts on.
std::string escapeControls(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == 0x7F) {
            out += "\\u007f";
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[next >> 4];
            out += hex[next & 0xF];
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

Result<Value> parse(std::string_view text) {
    Value v;
    ReadOutcome outcome = readTree(text, ReadLimits{kMaxDepth, kMaxValues}, v, CaseTwins::KeepLast);
    if (outcome == ReadOutcome::Read) return v;
    if (outcome == ReadOutcome::TooDeep || tooDeep(text)) {
        return std::unexpected(Error("exceeded max depth"));
    }
    if (outcome == ReadOutcome::TooMany) {
        return std::unexpected(Error("more than " + std::to_string(kMaxValues) + " values"));
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return std::unexpected(Error("unexpected end of JSON input"));
    }
    return std::unexpected(Error("invalid JSON"));
}

const Value* member(const Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    if (auto it = object.find(key); it != object.end()) return &*it;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (equalFold(it.key(), key)) return &*it;
    }
    return nullptr;
}

Error typeError(const Value& v, std::string_view want) {
    return Error(std::string("cannot read JSON ") + kindName(v) + " as " + std::string(want));
}

Status get(const Value& v, std::string& out) {
    if (v.is_null()) return {};
    if (!v.is_string()) return std::unexpected(typeError(v, "string"));
    out = v.get<std::string>();
    return {};
}

Status get(const Value& v, std::int64_t& out) {
    if (v.is_null()) return {};
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::unexpected(Error("JSON number out of range"));
        }
        out = static_cast<std::int64_t>(u);
        return {};
    }
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return {};
    }
    return std::unexpected(typeError(v, "whole number"));
}

Status get(const Value& v, int& out) {
    std::int64_t wide = out;
    if (auto s = get(v, wide); !s) return s;
    if (wide < INT32_MIN || wide > INT32_MAX)
        return std::unexpected(Error("JSON number out of range"));
    out = static_cast<int>(wide);
    return {};
}

Status get(const Value& v, bool& out) {
    if (v.is_null()) return {};
    if (!v.is_boolean()) return std::unexpected(typeError(v, "bool"));
    out = v.get<bool>();
    return {};
}

Status get(const Value& v, Value& out) {
    out = v;
    return {};
}

std::string write(const Ordered& v) {
    return escapeHtml(v.dump(-1, ' ', false, Ordered::error_handler_t::replace));
}

std::string writeOutput(const Ordered& v) {
    return escapeControls(write(v));
}

std::string writeIndented(const Ordered& v) {
    return escapeHtml(v.dump(2, ' ', false, Ordered::error_handler_t::replace));
}

}  // namespace vesk::json
