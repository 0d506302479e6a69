#include "pack/ignore.hpp"

#include <istream>

#include "base/platform.hpp"
#include "base/read_file.hpp"
#include "base/unicode.hpp"
#include "pack/wildcard.hpp"

namespace vesk::pack {
namespace {

constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The last component of a "/"-separated path, as Go's path.Base gives it.
std::string_view baseName(std::string_view rel) {
    if (rel.empty()) return ".";
    while (rel.size() > 1 && rel.back() == '/') rel.remove_suffix(1);
    if (rel == "/") return rel;
    auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

// Whether one pattern leaves out the entry at `rel`, whose last component is `base`.
bool matchOne(std::string_view pattern, std::string_view rel, std::string_view base, bool dir,
              LetterCase letters) {
    bool dirOnly = !pattern.empty() && pattern.back() == '/';
    if (dirOnly) {
        if (!dir) return false;
        pattern.remove_suffix(1);
    }
    std::string_view text = base;
    if (pattern.find('/') != std::string_view::npos) {
        if (pattern.front() == '/') pattern.remove_prefix(1);
        text = rel;
    }
    return wildcardMatch(pattern, text, letters).value_or(false);
}

}  // namespace

bool ignore::match(std::string_view rel, bool dir) const {
    std::string_view base = baseName(rel);
    for (std::string_view pattern : patterns) {
        if (matchOne(pattern, rel, base, dir, letters)) return true;
    }
    return false;
}

std::optional<std::size_t> ignore::rule(std::string_view rel, bool dir) const {
    std::string_view base = baseName(rel);
    for (std::size_t i = patterns.size(); i-- > 0;) {
        if (matchOne(patterns[i], rel, base, dir, letters)) return i;
    }
    return std::nullopt;
}

ignore readIgnore(const std::string& root) {
    ignore result;
    std::string path = root;
    if (!path.empty() && path.back() != '/') path += '/';
    // A .gitignore that is not a regular file (a pipe would stall the scan) counts as absent.
    auto file = ReadFile::open(utf8Path(path + ".gitignore"));
    if (!file) return result;
    ReadFileBuffer reader(std::move(*file));
    std::istream in(&reader);

    // Room for a line one byte short of the limit and its "\n"; a longer line fails the read.
    std::string buffer(kMaxLine + 1, '\0');
    std::size_t number = 0;
    while (in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        ++number;
        auto length = static_cast<std::size_t>(in.gcount());
        if (!in.eof()) --length;  // the "\n"
        if (length >= kMaxLine) break;
        std::string_view line(buffer.data(), length);
        // Editors that write a byte-order mark put it before the first pattern; git skips it.
        if (number == 1 && line.starts_with(kByteOrderMark)) {
            line.remove_prefix(kByteOrderMark.size());
        }
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string_view text = trimSpace(line);
        if (text.empty() || text.front() == '#' || text.front() == '!') continue;
        result.lines.push_back({number, std::string(text)});
        if (text.starts_with("**/")) text.remove_prefix(3);
        result.patterns.emplace_back(text);
    }
    return result;
}

}  // namespace vesk::pack
