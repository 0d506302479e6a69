#include "base/json_reader.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/unicode.hpp"

namespace vesk::json {

namespace {

using Value = nlohmann::json;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that stand for themselves inside a string.
bool isPlain(char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
}

// Whether a key is lower-case ASCII, which no other key equals under case folding unless it
// holds an upper-case letter or a character beyond ASCII.
bool isFolded(std::string_view key) {
    for (char c : key) {
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `at`, or -1.
int hex4(const char* at, const char* end) {
    if (end - at < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        int d = hexDigit(at[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Whether a number that a double cannot hold is too large rather than too small. Only numbers
// past about 1e308 or below about 1e-323 get here, so the power of ten of the leading digit tells.
bool tooLarge(const char* p, const char* end) {
    if (*p == '-') ++p;
    long long power = 0;
    bool seen = false;
    for (; p < end && isDigit(*p); ++p) {
        if (seen || *p != '0') {
            seen = true;
            ++power;
        }
    }
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            if (seen) continue;
            if (*p == '0') {
                --power;
            } else {
                seen = true;
            }
        }
    }
    long long exponent = 0;
    bool negative = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        // Any exponent past the text's own length decides on its own; stop before it overflows.
        for (; p < end && isDigit(*p); ++p) {
            if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (*p - '0');
        }
    }
    return power + (negative ? -exponent : exponent) > 0;
}

class Reader {
  public:
    Reader(std::string_view text, const ReadLimits& limits, CaseTwins twins, Value& root)
        : text_(text),
          p_(text.data()),
          end_(text.data() + text.size()),
          limits_(limits),
          twins_(twins),
          root_(root) {}

    ReadOutcome read() {
        if (text_.starts_with(kByteOrderMark)) p_ += kByteOrderMark.size();
        for (;;) {
            // A value is due here.
            skipSpace();
            if (p_ == end_) return ReadOutcome::Invalid;
            switch (*p_) {
                case '{':
                    ++p_;
                    if (!open(Value::object())) return outcome_;
                    skipSpace();
                    if (p_ < end_ && *p_ == '}') {
                        ++p_;
                        close();
                        break;
                    }
                    if (!readKey()) return outcome_;
                    continue;
                case '[':
                    ++p_;
                    if (!open(Value::array())) return outcome_;
                    skipSpace();
                    if (p_ < end_ && *p_ == ']') {
                        ++p_;
                        close();
                        break;
                    }
                    continue;
                case '"': {
                    std::string s;
                    if (!readString(s) || !place(Value(std::move(s)))) return outcome_;
                    break;
                }
                case 't':
                    if (!readLiteral("true", Value(true))) return outcome_;
                    break;
                case 'f':
                    if (!readLiteral("false", Value(false))) return outcome_;
                    break;
                case 'n':
                    if (!readLiteral("null", Value(nullptr))) return outcome_;
                    break;
                default:
                    if (!readNumber()) return outcome_;
                    break;
            }
            // A value is complete: close what it completes, then find where the next one goes.
            for (;;) {
                skipSpace();
                // A NUL byte ends the text where a token would start, as it ends a C string.
                if (stack_.empty()) {
                    return p_ == end_ || *p_ == '\0' ? ReadOutcome::Read : ReadOutcome::Invalid;
                }
                if (p_ == end_) return ReadOutcome::Invalid;
                bool inArray = stack_.back()->is_array();
                char c = *p_++;
                if (c == (inArray ? ']' : '}')) {
                    close();
                    continue;
                }
                if (c != ',') return ReadOutcome::Invalid;
                if (!inArray && !readKey()) return outcome_;
                break;
            }
        }
    }

  private:
    bool fail(ReadOutcome why) {
        outcome_ = why;
        return false;
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool count() { return ++values_ <= limits_.maxValues || fail(ReadOutcome::TooMany); }

    // Puts a value where the reader stands: the root, the next element of the open array, or the
    // member whose key came last. Elements of an array are only added while none of them is
    // open, so the places kept on the stack do not move.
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
        if (stack_.size() >= static_cast<std::size_t>(limits_.maxDepth)) {
            return fail(ReadOutcome::TooDeep);
        }
        Value* at = place(std::move(container));
        if (at == nullptr) return false;
        stack_.push_back(at);
        if (twins_ == CaseTwins::KeepLast) folded_.emplace_back();
        return true;
    }

    void close() {
        stack_.pop_back();
        if (twins_ == CaseTwins::KeepLast) folded_.pop_back();
    }

    // Leaves the open object without the keys that differ from `key` only in letter case, so
    // that of each such family the key read last stands. A key of lower-case ASCII is its own
    // folded form; the others are indexed by theirs, so every key costs one look-up at most.
    void dropCaseTwins(const std::string& key) {
        auto& object = *stack_.back()->get_ptr<Value::object_t*>();
        auto& index = folded_.back();
        if (isFolded(key)) {
            if (index.empty()) return;
            if (auto it = index.find(key); it != index.end()) {
                object.erase(it->second);
                index.erase(it);
            }
            return;
        }
        std::string folded = foldCase(key);
        if (folded != key) object.erase(folded);
        auto [it, added] = index.try_emplace(std::move(folded), key);
        if (!added && it->second != key) {
            object.erase(it->second);
            it->second = key;
        }
    }

    // A member's key and its colon; the last of equal keys wins, as each replaces the value.
    bool readKey() {
        skipSpace();
        if (p_ == end_ || *p_ != '"') return fail(ReadOutcome::Invalid);
        std::string key;
        if (!readString(key) || !count()) return false;
        if (twins_ == CaseTwins::KeepLast) dropCaseTwins(key);
        member_ = &(*stack_.back()->get_ptr<Value::object_t*>())[std::move(key)];
        skipSpace();
        if (p_ == end_ || *p_ != ':') return fail(ReadOutcome::Invalid);
        ++p_;
        return true;
    }

    bool readLiteral(std::string_view word, Value&& v) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word) {
            return fail(ReadOutcome::Invalid);
        }
        p_ += word.size();
        return place(std::move(v)) != nullptr;
    }

    void skipDigits() {
        while (p_ < end_ && isDigit(*p_)) ++p_;
    }

    // Whole numbers that fit become signed (negative) or unsigned (the rest); any other number,
    // or one with a fraction or an exponent, becomes a double, and one too large for a double is
    // refused.
    bool readNumber() {
        const char* start = p_;
        bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !isDigit(*p_)) return fail(ReadOutcome::Invalid);
        if (*p_ == '0') {
            ++p_;
        } else {
            skipDigits();
        }
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return fail(ReadOutcome::Invalid);
            skipDigits();
            whole = false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return fail(ReadOutcome::Invalid);
            skipDigits();
            whole = false;
        }
        if (whole) {
            std::uint64_t magnitude = 0;
            auto [stop, ec] = std::from_chars(start + (negative ? 1 : 0), p_, magnitude);
            if (ec == std::errc() && stop == p_) {
                constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
                if (!negative) return place(Value(Value::number_unsigned_t{magnitude})) != nullptr;
                if (magnitude <= kMinMagnitude) {
                    auto n = magnitude == kMinMagnitude ? INT64_MIN
                                                        : -static_cast<std::int64_t>(magnitude);
                    return place(Value(Value::number_integer_t{n})) != nullptr;
                }
            }
        }
        double d = 0;
        auto [stop, ec] = std::from_chars(start, p_, d);
        if (ec == std::errc::result_out_of_range) {
            if (tooLarge(start, p_)) return fail(ReadOutcome::Invalid);
            d = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || stop != p_) {
            return fail(ReadOutcome::Invalid);
        }
        return place(Value(Value::number_float_t{d})) != nullptr;
    }

    // A string from its opening quote on. Most strings hold nothing to unescape and are taken as
    // they stand; the others are sized once from their span, which no escape makes longer.
    bool readString(std::string& out) {
        const char* start = ++p_;
        const char* q = start;
        while (q < end_ && isPlain(*q)) ++q;
        if (q < end_ && *q == '"') {
            out.assign(start, q);
            p_ = q + 1;
            return true;
        }
        const char* close = q;
        while (close < end_ && *close != '"') {
            if (*close == '\\' && end_ - close < 2) return fail(ReadOutcome::Invalid);
            close += *close == '\\' ? 2 : 1;
        }
        if (close == end_) return fail(ReadOutcome::Invalid);
        out.reserve(static_cast<std::size_t>(close - start));
        out.append(start, q);
        bool resized = false;
        while (q < close) {
            auto c = static_cast<unsigned char>(*q);
            if (c == '\\') {
                if (!unescape(q, close, out)) return fail(ReadOutcome::Invalid);
            } else if (c < 0x20) {
                return fail(ReadOutcome::Invalid);
            } else if (c < 0x80) {
                const char* run = q;
                while (q < close && isPlain(*q)) ++q;
                out.append(run, q);
            } else {
                Rune r = decodeRune(text_, static_cast<std::size_t>(q - text_.data()));
                if (r.value == 0xFFFD && r.width == 1) {
                    // Each stray byte takes three: make room once for the worst of the rest.
                    if (!resized) {
                        std::size_t high = 0;
                        for (const char* s = q; s < close; ++s) high += *s & 0x80 ? 1 : 0;
                        // A string's reserve grows past what it is asked, to twice the size.
                        std::string bigger;
                        bigger.reserve(out.size() + static_cast<std::size_t>(close - q) + 2 * high);
                        bigger.append(out);
                        out.swap(bigger);
                        resized = true;
                    }
                    out.append(kReplacement);
                    ++q;
                } else {
                    out.append(q, r.width);
                    q += r.width;
                }
            }
        }
        p_ = close + 1;
        return true;
    }

    // One escape at `q` (a backslash), appended to `out`; \u escapes of UTF-16 surrogates count
    // only as a high one followed by a low one.
    static bool unescape(const char*& q, const char* close, std::string& out) {
        char e = q[1];
        q += 2;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        int cp = hex4(q, close);
        if (cp < 0) return false;
        q += 4;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (close - q < 2 || q[0] != '\\' || q[1] != 'u') return false;
            int low = hex4(q + 2, close);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            q += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendCodePoint(out, static_cast<std::uint32_t>(cp));
        return true;
    }

    std::string_view text_;
    const char* p_;
    const char* end_;
    ReadLimits limits_;
    CaseTwins twins_;
    Value& root_;
    std::vector<Value*> stack_;
    // Beside each open container while case twins are dropped: its keys that are not lower-case
    // ASCII, by their folded form.
    std::vector<std::unordered_map<std::string, std::string>> folded_;
    Value* member_ = nullptr;
    std::size_t values_ = 0;
    ReadOutcome outcome_ = ReadOutcome::Invalid;
};

}  // namespace

ReadOutcome readTree(std::string_view text, const ReadLimits& limits, nlohmann::json& out,
                     CaseTwins twins) {
    return Reader(text, limits, twins, out).read();
}

}  // namespace vesk::json
