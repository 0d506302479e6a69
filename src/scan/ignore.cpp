#include "scan/ignore.hpp"

#include <algorithm>
#include <istream>

#include "base/platform.hpp"
#include "base/read_file.hpp"
#include "base/unicode.hpp"
#include "scan/wildcard.hpp"

namespace vesk::scan {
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

// What a pattern asks: a trailing "/" makes it apply to folders only, and a "/" left in it
// anchors it to the whole path (one leading "/" is then dropped).
struct Shape {
    std::string_view text;
    bool folderOnly = false;
    bool anchored = false;
};

Shape shape(std::string_view pattern) {
    Shape s;
    if (!pattern.empty() && pattern.back() == '/') {
        s.folderOnly = true;
        pattern.remove_suffix(1);
    }
    if (pattern.find('/') != std::string_view::npos) {
        s.anchored = true;
        if (pattern.front() == '/') pattern.remove_prefix(1);
    }
    s.text = pattern;
    return s;
}

}  // namespace

// A large .gitignore must not cost each entry of the scan a pass over every line: the patterns
// are checked and arranged once here. A malformed one, which matches nothing, is left out.
ignore::ignore(std::vector<std::string> patterns, std::vector<IgnoreLine> lines,
               os::LetterCase letters, std::vector<IgnoreLine> negations)
    : patterns_(std::move(patterns)),
      lines_(std::move(lines)),
      negations_(std::move(negations)),
      names_(letters),
      paths_(letters) {
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        const Shape s = shape(patterns_[i]);
        if (auto compiled = Wildcard::compile(s.text))
            (s.anchored ? paths_ : names_).add(std::move(*compiled), s.folderOnly, i);
    }
    names_.seal();
    paths_.seal();
}

bool ignore::match(std::string_view rel, bool dir) const {
    if (patterns_.empty()) return false;
    return names_.latest(baseName(rel), dir, true) != 0 || paths_.latest(rel, dir, true) != 0;
}

std::optional<std::size_t> ignore::rule(std::string_view rel, bool dir) const {
    if (patterns_.empty()) return std::nullopt;
    const std::size_t latest =
        std::max(names_.latest(baseName(rel), dir, false), paths_.latest(rel, dir, false));
    if (latest == 0) return std::nullopt;
    return latest - 1;
}

ignore readIgnore(const std::string& root) {
    std::vector<std::string> patterns;
    std::vector<IgnoreLine> lines;
    std::vector<IgnoreLine> negations;
    std::string path = root;
    if (!path.empty() && path.back() != '/') path += '/';
    // A .gitignore that is not a regular file (a pipe would stall the scan) counts as absent.
    auto file = ReadFile::open(utf8Path(path + ".gitignore"));
    if (!file) return {};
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
        if (text.empty() || text.front() == '#') continue;
        if (text.front() == '!') {
            negations.push_back({number, std::string(text)});
            continue;
        }
        lines.push_back({number, std::string(text)});
        if (text.starts_with("**/")) text.remove_prefix(3);
        patterns.emplace_back(text);
    }
    return ignore(std::move(patterns), std::move(lines), os::kNameCase, std::move(negations));
}

}  // namespace vesk::scan
