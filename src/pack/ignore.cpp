#include "pack/ignore.hpp"

#include <istream>

#include "base/platform.hpp"
#include "base/read_file.hpp"
#include "base/unicode.hpp"
#include "pack/wildcard.hpp"

namespace vesk::pack {
namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

// The last component of a "/"-separated path, as Go's path.Base gives it.
std::string_view baseName(std::string_view rel) {
    if (rel.empty()) return ".";
    while (rel.size() > 1 && rel.back() == '/') rel.remove_suffix(1);
    if (rel == "/") return rel;
    auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

}  // namespace

bool ignore::match(std::string_view rel, bool dir) const {
    std::string_view base = baseName(rel);
    for (std::string_view pattern : patterns) {
        bool dirOnly = !pattern.empty() && pattern.back() == '/';
        if (dirOnly) {
            if (!dir) continue;
            pattern.remove_suffix(1);
        }
        std::string_view text = base;
        if (pattern.find('/') != std::string_view::npos) {
            if (pattern.front() == '/') pattern.remove_prefix(1);
            text = rel;
        }
        if (wildcardMatch(pattern, text, letters).value_or(false)) return true;
    }
    return false;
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
    bool first = true;
    while (in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        auto length = static_cast<std::size_t>(in.gcount());
        if (!in.eof()) --length;  // the "\n"
        if (length >= kMaxLine) break;
        std::string_view line(buffer.data(), length);
        // Windows editors save UTF-8 with a byte-order mark in front.
        if (first && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        first = false;
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string_view text = trimSpace(line);
        if (text.empty() || text.front() == '#' || text.front() == '!') continue;
        if (text.starts_with("**/")) text.remove_prefix(3);
        result.patterns.emplace_back(text);
    }
    return result;
}

}  // namespace vesk::pack
