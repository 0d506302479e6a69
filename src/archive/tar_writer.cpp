#include "archive/tar_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace vesk::archive {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameField = 100;
constexpr std::size_t kPrefixField = 155;
// The size field holds 11 octal digits.
constexpr std::int64_t kMaxUstarSize = 077777777777;

using Block = std::array<char, kBlock>;

// An octal number of `digits` digits followed by `tail` (a space, or a space and a NUL).
void octal(char* field, std::size_t digits, std::uint64_t value, std::string_view tail) {
    for (std::size_t i = digits; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    std::memcpy(field + digits, tail.data(), tail.size());
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            n = 1, cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            n = 2, cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3f);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10ffff ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}

// At most `max` bytes of `s`, not cutting a UTF-8 sequence in two.
std::string_view cut(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
    return s.substr(0, n);
}

// Splits a name into the ustar prefix and name fields at the first "/" that leaves a name part
// of at most 100 bytes; false when no "/" allows it.
bool split(std::string_view name, std::string_view& prefix, std::string_view& rest) {
    if (name.size() <= kNameField) {
        prefix = {};
        rest = name;
        return true;
    }
    std::size_t from = name.size() - kNameField - 1;
    std::size_t slash = name.find('/', from);
    if (slash == std::string_view::npos || slash > kPrefixField || slash + 1 >= name.size())
        return false;
    prefix = name.substr(0, slash);
    rest = name.substr(slash + 1);
    return true;
}

// One pax record: "<length> <key>=<value>\n", the length counting the whole record.
void record(std::string& out, std::string_view key, std::string_view value) {
    std::size_t body = key.size() + value.size() + 3;
    std::size_t length = body + 1;
    while (std::to_string(length).size() + body != length) ++length;
    out += std::to_string(length);
    out += ' ';
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

Block ustar(std::string_view prefix, std::string_view name, std::int64_t size, unsigned mode,
            char type) {
    Block b{};
    std::copy(name.begin(), name.end(), b.data());
    octal(b.data() + 100, 6, mode, std::string_view(" \0", 2));
    octal(b.data() + 108, 6, 0, std::string_view(" \0", 2));
    octal(b.data() + 116, 6, 0, std::string_view(" \0", 2));
    octal(b.data() + 124, 11, static_cast<std::uint64_t>(size), " ");
    octal(b.data() + 136, 11, 0, " ");
    b[156] = type;
    std::memcpy(b.data() + 257,
                "ustar\0"
                "00",
                8);
    octal(b.data() + 329, 6, 0, std::string_view(" \0", 2));
    octal(b.data() + 337, 6, 0, std::string_view(" \0", 2));
    std::copy(prefix.begin(), prefix.end(), b.data() + 345);
    // The checksum is taken with its own field counted as spaces.
    std::memset(b.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : b) sum += static_cast<unsigned char>(c);
    octal(b.data() + 148, 6, sum, std::string_view("\0 ", 2));
    return b;
}

void append(std::string& out, const Block& b) {
    out.append(b.data(), b.size());
}

}  // namespace

std::string TarWriter::header(std::string_view name, std::int64_t size, bool exec) {
    unsigned mode = exec ? 0755 : 0644;
    size = std::max<std::int64_t>(size, 0);
    std::string out;
    std::string_view prefix, rest;
    bool fits = split(name, prefix, rest);
    bool bigSize = size > kMaxUstarSize;
    if (fits && !bigSize && isAscii(name)) {
        append(out, ustar(prefix, rest, size, mode, '0'));
        return out;
    }

    std::string records;
    // Readers take a name that is not UTF-8 as it stands only when told so.
    if (!isUtf8(name)) record(records, "hdrcharset", "BINARY");
    record(records, "path", name);
    if (bigSize) record(records, "size", std::to_string(size));

    // What a reader without extended headers sees: the name cut to fit, the size left out when
    // it cannot be written.
    std::string_view base =
        name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    std::string extName = "PaxHeader/" + std::string(cut(base, kNameField - 10));
    append(out, ustar({}, extName, static_cast<std::int64_t>(records.size()), mode, 'x'));
    out += records;
    out.append((kBlock - records.size() % kBlock) % kBlock, '\0');
    if (!fits) {
        prefix = {};
        rest = cut(name, kNameField);
    }
    append(out, ustar(prefix, rest, bigSize ? 0 : size, mode, '0'));
    return out;
}

Status TarWriter::put(const char* data, std::size_t n) {
    return sink_(data, n);
}

Status TarWriter::begin(std::string_view name, std::int64_t size, bool exec) {
    std::string blocks = header(name, size, exec);
    remaining_ = std::max<std::int64_t>(size, 0);
    written_ = 0;
    return put(blocks.data(), blocks.size());
}

Status TarWriter::write(const char* data, std::size_t n) {
    if (auto counted = placed(n); !counted) return counted;
    return put(data, n);
}

Status TarWriter::placed(std::size_t n) {
    if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(remaining_))
        return fail("more data than the entry's size");
    remaining_ -= static_cast<std::int64_t>(n);
    written_ += static_cast<std::int64_t>(n);
    return {};
}

Status TarWriter::end() {
    if (remaining_ != 0) return fail("the entry's data is short of its size");
    static constexpr char zeros[kBlock] = {};
    std::size_t pad = (kBlock - static_cast<std::size_t>(written_ % kBlock)) % kBlock;
    written_ = 0;
    return pad == 0 ? Status{} : put(zeros, pad);
}

Status TarWriter::close() {
    static constexpr char zeros[2 * kBlock] = {};
    return put(zeros, sizeof zeros);
}

}  // namespace vesk::archive
