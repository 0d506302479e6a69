#include "base/json.hpp"

#include <iterator>
#include <vector>

#include "base/unicode.hpp"

namespace vesk::json {

namespace {

// The reader refuses what the service may still send: absurd nesting, and more values than any
// answer of the service holds (a tree costs up to a hundred bytes per value, so 32 MiB of "[]"
// would otherwise take gigabytes). Bytes that are not UTF-8 become U+FFFD, as the service's own
// encoder would have written them.
constexpr int kMaxDepth = 10000;
constexpr std::size_t kMaxValues = 500'000;

// Whether the text is UTF-8 throughout and nests no deeper than the limit; most answers are, and
// then they are parsed straight from the text.
struct Scan {
    bool validUtf8 = true;
    bool tooDeep = false;
};

Scan scanText(std::string_view text) {
    Scan scan;
    bool inString = false, escaped = false;
    int depth = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c >= 0x80) {
            Rune r = decodeRune(text, i);
            if (r.value == 0xFFFD && r.width == 1) scan.validUtf8 = false;
            i += r.width;
            escaped = false;
            continue;
        }
        ++i;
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
            if (++depth > kMaxDepth) {
                scan.tooDeep = true;
                return scan;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return scan;
}

// The bytes of a text with every byte that does not start a UTF-8 sequence replaced by the three
// bytes of U+FFFD, produced as the parser reads them rather than copied first.
class Utf8Bytes {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Utf8Bytes() = default;
    Utf8Bytes(std::string_view text, std::size_t at) : text_(text), at_(at) { settle(); }

    char operator*() const { return replacing_ ? kReplacement[part_] : text_[at_]; }
    Utf8Bytes& operator++() {
        if (replacing_ && ++part_ < 3) return *this;
        replacing_ = false;
        part_ = 0;
        ++at_;
        settle();
        return *this;
    }
    Utf8Bytes operator++(int) {
        Utf8Bytes before = *this;
        ++*this;
        return before;
    }
    bool operator==(const Utf8Bytes& o) const { return at_ == o.at_ && part_ == o.part_; }

  private:
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";

    // Looks at a byte that may start a sequence: inside a valid one there is nothing to decide.
    void settle() {
        if (at_ >= text_.size() || at_ < validEnd_ ||
            static_cast<unsigned char>(text_[at_]) < 0x80) {
            return;
        }
        Rune r = decodeRune(text_, at_);
        if (r.value == 0xFFFD && r.width == 1) {
            replacing_ = true;
        } else {
            validEnd_ = at_ + r.width;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t validEnd_ = 0;
    bool replacing_ = false;
    int part_ = 0;
};

// Builds the tree the way nlohmann's own parser does, without recursion, but moves each string
// and key out of the parser's buffer instead of copying it (a 32 MiB text is then held twice, not
// three times) and stops at kMaxValues values and keys.
class TreeBuilder {
  public:
    explicit TreeBuilder(Value& root) : root_(root) {}

    bool null() { return place(Value(nullptr)) != nullptr; }
    bool boolean(bool b) { return place(Value(b)) != nullptr; }
    bool number_integer(Value::number_integer_t n) { return place(Value(n)) != nullptr; }
    bool number_unsigned(Value::number_unsigned_t n) { return place(Value(n)) != nullptr; }
    bool number_float(Value::number_float_t n, const Value::string_t&) {
        return place(Value(n)) != nullptr;
    }
    bool string(Value::string_t& s) { return place(Value(std::move(s))) != nullptr; }
    bool binary(Value::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Value::object()); }
    bool key(Value::string_t& k) {
        if (!count()) return false;
        member_ = &(*stack_.back()->get_ptr<Value::object_t*>())[std::move(k)];
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    bool tooMany() const { return tooMany_; }

  private:
    bool count() {
        tooMany_ = ++values_ > kMaxValues;
        return !tooMany_;
    }
    // Puts a value where the parser stands: the root, the next element of the open array, or the
    // member whose key came last. Elements of an array are only added while none of them is open,
    // so the places kept on the stack do not move.
    Value* place(Value&& v) {
        if (!count()) return nullptr;
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        if (auto* array = stack_.back()->get_ptr<Value::array_t*>()) {
            array->push_back(std::move(v));
            return &array->back();
        }
        *member_ = std::move(v);
        return member_;
    }
    bool open(Value&& container) {
        Value* at = place(std::move(container));
        if (at == nullptr) return false;
        stack_.push_back(at);
        return true;
    }

    Value& root_;
    std::vector<Value*> stack_;
    Value* member_ = nullptr;
    std::size_t values_ = 0;
    bool tooMany_ = false;
};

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
    Scan scan = scanText(text);
    if (scan.tooDeep) return std::unexpected(Error("exceeded max depth"));
    Value v;
    TreeBuilder builder(v);
    bool parsed = scan.validUtf8 ? Value::sax_parse(text.begin(), text.end(), &builder)
                                 : Value::sax_parse(Utf8Bytes(text, 0),
                                                    Utf8Bytes(text, text.size()), &builder);
    if (!parsed) {
        if (builder.tooMany()) {
            return std::unexpected(Error("more than " + std::to_string(kMaxValues) + " values"));
        }
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return std::unexpected(Error("unexpected end of JSON input"));
        }
        return std::unexpected(Error("invalid JSON"));
    }
    return v;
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
