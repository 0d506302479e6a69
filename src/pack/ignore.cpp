#include "pack/ignore.hpp"

#include <algorithm>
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

bool ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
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

// A large .gitignore must not cost each entry of the scan a pass over every line: repeated lines
// are tried once, lines without wildcards are looked up rather than tried, and a malformed line,
// which matches nothing, is left out of the trying.
ignore::ignore(std::vector<std::string> patterns, std::vector<IgnoreLine> lines, LetterCase letters)
    : patterns_(std::move(patterns)), lines_(std::move(lines)), letters_(letters) {
    std::unordered_map<std::string, std::size_t> seen;  // a pattern's shape: its place in a list
    auto keep = [&seen](std::vector<Form>& list, char kind, const Shape& s, std::string text,
                        Wildcard w, std::size_t index) {
        std::string key{kind, s.folderOnly ? 'f' : '-', s.anchored ? 'a' : '-'};
        key += text;
        auto [at, fresh] = seen.try_emplace(std::move(key), list.size());
        if (fresh) {
            list.push_back({std::move(w), s.folderOnly, s.anchored, index});
        } else {
            list[at->second].last = index;
        }
    };
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        const Shape s = shape(patterns_[i]);
        auto compiled = Wildcard::compile(s.text);
        if (!compiled) continue;
        if (compiled->literal() && (letters_ == LetterCase::Exact || ascii(s.text))) {
            std::string text =
                letters_ == LetterCase::Exact ? std::string(s.text) : asciiLower(s.text);
            Latest& latest = (s.anchored ? paths_ : names_)[text];
            (s.folderOnly ? latest.folders : latest.any) = i + 1;
            if (letters_ == LetterCase::Ignore)
                keep(foldedLiterals_, 'l', s, std::move(text), std::move(*compiled), i);
            continue;
        }
        keep(forms_, 'w', s, std::string(s.text), std::move(*compiled), i);
    }
    std::sort(forms_.begin(), forms_.end(),
              [](const Form& a, const Form& b) { return a.last > b.last; });
}

namespace {

bool tries(const Wildcard& w, bool folderOnly, bool anchored, std::string_view rel,
           std::string_view base, bool dir, LetterCase letters) {
    if (folderOnly && !dir) return false;
    return w.match(anchored ? rel : base, letters);
}

}  // namespace

std::size_t ignore::latestLiteral(std::string_view rel, std::string_view base, bool dir) const {
    std::size_t latest = 0;
    if (letters_ == LetterCase::Exact || ascii(rel)) {
        auto take = [&](const Literals& table, std::string_view text) {
            auto found =
                letters_ == LetterCase::Exact ? table.find(text) : table.find(asciiLower(text));
            if (found == table.end()) return;
            latest = std::max(latest, found->second.any);
            if (dir) latest = std::max(latest, found->second.folders);
        };
        take(names_, base);
        take(paths_, rel);
        return latest;
    }
    // Beyond ASCII a character may fold to an ASCII one (the Kelvin sign is a k): try each.
    for (const Form& f : foldedLiterals_) {
        if (f.last + 1 > latest &&
            tries(f.wildcard, f.folderOnly, f.anchored, rel, base, dir, letters_))
            latest = f.last + 1;
    }
    return latest;
}

bool ignore::match(std::string_view rel, bool dir) const {
    if (patterns_.empty()) return false;
    const std::string_view base = baseName(rel);
    if (latestLiteral(rel, base, dir) != 0) return true;
    for (const Form& f : forms_) {
        if (tries(f.wildcard, f.folderOnly, f.anchored, rel, base, dir, letters_)) return true;
    }
    return false;
}

std::optional<std::size_t> ignore::rule(std::string_view rel, bool dir) const {
    if (patterns_.empty()) return std::nullopt;
    const std::string_view base = baseName(rel);
    std::size_t latest = latestLiteral(rel, base, dir);
    // The latest first: the first that matches is the last one in the file among them.
    for (const Form& f : forms_) {
        if (f.last + 1 <= latest) break;
        if (tries(f.wildcard, f.folderOnly, f.anchored, rel, base, dir, letters_)) {
            latest = f.last + 1;
            break;
        }
    }
    if (latest == 0) return std::nullopt;
    return latest - 1;
}

ignore readIgnore(const std::string& root) {
    std::vector<std::string> patterns;
    std::vector<IgnoreLine> lines;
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
        if (text.empty() || text.front() == '#' || text.front() == '!') continue;
        lines.push_back({number, std::string(text)});
        if (text.starts_with("**/")) text.remove_prefix(3);
        patterns.emplace_back(text);
    }
    return ignore(std::move(patterns), std::move(lines));
}

}  // namespace vesk::pack
