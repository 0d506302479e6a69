/*
 * Answers whether git would ignore a path, by reading the .gitignore files on its way. `verdict`
 * goes down the path one part at a time and asks `load` for the rules of each folder above that
 * part; `load` parses a file once and keeps the outcome, failures included. `decide` then picks
 * the last matching line of one file, comparing part by part in `matches`. Wherever the reading is
 * unsure, the answer becomes "not known" rather than a guess.
 */
#include "scan/git_rules.hpp"

#include <filesystem>
#include <system_error>

#include "base/platform.hpp"
#include "base/read_file.hpp"
#include "os/native_path.hpp"

namespace vesk::scan {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Larger than any .gitignore written by hand; past it, this reading says nothing.
constexpr std::size_t kLargest = 1024 * 1024;

// The parts view into `text`, which must outlive them. There is at least one part, even for an
// empty text, and "a//b" gives an empty one in the middle.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        text.remove_prefix(slash + 1);
    }
}

// Joins the parts from `from` up to but not including `to`; equal bounds give "", the root
// folder's name in `load`.
std::string joined(const std::vector<std::string_view>& parts, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::optional<GitIgnoreFile> GitIgnoreFile::parse(std::string_view content,
                                                  const std::string& file) {
    GitIgnoreFile out;
    std::size_t number = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view raw = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        // Blank and comment lines count too, so a rule carries the line number an editor shows.
        ++number;
        if (number == 1 && raw.starts_with(kByteOrderMark))
            raw.remove_prefix(kByteOrderMark.size());
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        std::string_view text = raw;
        while (text.ends_with(' ') && !text.ends_with("\\ ")) text.remove_suffix(1);
        if (text.empty() || text.front() == '#') continue;
        // One doubtful line gives up the whole file: a later line overrides an earlier one, so
        // leaving it out could turn the answer for some path.
        if (text.ends_with("\\ ") || text.front() == ' ' || text.front() == '\t' ||
            text.back() == '\t')
            return std::nullopt;
        Line line;
        line.rule = {file, number, std::string(text), text.front() == '!'};
        std::string_view pattern = text;
        if (line.rule.negated) pattern.remove_prefix(1);
        if (pattern.empty()) continue;
        // git's classes also negate with "!" and know [:alpha:]; these here do neither.
        if (pattern.find("[!") != std::string_view::npos ||
            pattern.find("[[:") != std::string_view::npos ||
            pattern.find("\\/") != std::string_view::npos)
            return std::nullopt;
        if (pattern.ends_with('/')) {
            line.folderOnly = true;
            pattern.remove_suffix(1);
        }
        // Tested after the "/" at the end is gone and before the one in front goes: "build/" stays
        // a name for any depth, while "/build" becomes the single part "build" and matches just
        // beside the file.
        const bool anchored = pattern.find('/') != std::string_view::npos;
        if (pattern.starts_with('/')) pattern.remove_prefix(1);
        if (!anchored) {
            // A name alone matches at any depth below the file's folder.
            line.parts.emplace_back();
            auto name = Wildcard::compile(pattern);
            if (!name || pattern.empty()) return std::nullopt;
            line.parts.push_back(std::move(name));
        } else {
            for (std::string_view part : split(pattern)) {
                if (part.empty()) return std::nullopt;
                if (part == "**") {
                    line.parts.emplace_back();
                    continue;
                }
                auto compiled = Wildcard::compile(part);
                if (!compiled) return std::nullopt;
                line.parts.push_back(std::move(compiled));
            }
        }
        out.lines_.push_back(std::move(line));
    }
    return out;
}

bool GitIgnoreFile::matches(const Line& line, const std::vector<std::string_view>& parts,
                            os::LetterCase letters) {
    const std::size_t p = line.parts.size(), t = parts.size();
    // can[i][j]: the pattern's parts from i match the path's parts from j.
    std::vector<char> can((p + 1) * (t + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> char& { return can[i * (t + 1) + j]; };
    at(p, t) = 1;
    for (std::size_t i = p; i-- > 0;) {
        for (std::size_t j = t + 1; j-- > 0;) {
            const auto& part = line.parts[i];
            if (!part) {
                // "**": any number of folders; at the end, everything inside (one part or more).
                if (i + 1 == p) {
                    at(i, j) = j < t;
                } else {
                    at(i, j) = at(i + 1, j) || (j < t && at(i, j + 1));
                }
            } else {
                at(i, j) = j < t && part->match(parts[j], letters) && at(i + 1, j + 1);
            }
        }
    }
    return at(0, 0) != 0;
}

const GitRule* GitIgnoreFile::decide(std::string_view rel, bool dir, os::LetterCase letters) const {
    const std::vector<std::string_view> parts = split(rel);
    // Backwards, because the last matching line wins. The rule handed out points into `lines_` and
    // lives no longer than this object.
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
        if (line->folderOnly && !dir) continue;
        if (matches(*line, parts, letters)) return &line->rule;
    }
    return nullptr;
}

GitRules::GitRules(std::string root) : prefix_(os::nativePrefix(root)) {}

const GitRules::Loaded& GitRules::load(const std::string& folder) {
    auto found = loaded_.find(folder);
    if (found != loaded_.end()) return found->second;
    // The entry goes in as not known before anything is read, so every early return below leaves
    // that answer cached. A std::map does not move its entries, so references handed out earlier
    // stay good.
    Loaded& loaded = loaded_[folder];
    std::string path;
    os::joinNative(path, prefix_, folder.empty() ? ".gitignore" : folder + "/.gitignore");
    if (!folder.empty()) {
        // A repository of its own below the folder has rules of its own.
        std::string git;
        os::joinNative(git, prefix_, folder + "/.git");
        std::error_code ec;
        auto status = std::filesystem::symlink_status(utf8Path(git), ec);
        // Anything but a clear "not found" counts as a repository, a failed status read included.
        if (status.type() != std::filesystem::file_type::not_found) return loaded;
    }
    auto content = readWholeFile(utf8Path(path), kLargest);
    if (!content) {
        // No .gitignore means known and without rules; any other read failure leaves the folder
        // not known.
        if (content.error().is(ErrorKind::Missing)) loaded.known = true;
        return loaded;
    }
    loaded.file =
        GitIgnoreFile::parse(*content, folder.empty() ? ".gitignore" : folder + "/.gitignore");
    loaded.known = loaded.file.has_value();
    return loaded;
}

// For "a/b/c.txt" it judges "a", then "a/b", then the file. "a/b" is tried as "b" against
// a/.gitignore first, then as "a/b" against the root's.
GitVerdict GitRules::verdict(std::string_view rel, bool dir) {
    const std::vector<std::string_view> parts = split(rel);
    std::optional<GitRule> broughtBack;
    for (std::size_t i = 1; i <= parts.size(); ++i) {
        const bool last = i == parts.size();
        const bool isDir = !last || dir;
        const GitRule* decided = nullptr;
        // The deepest .gitignore that has a say decides, as git's precedence goes.
        for (std::size_t k = i; k-- > 0 && !decided;) {
            const Loaded& loaded = load(joined(parts, 0, k));
            // The unread file might have overridden the shallower ones, so they are not asked.
            if (!loaded.known) return {};
            if (loaded.file)
                decided = loaded.file->decide(joined(parts, k, i), isDir, os::kNameCase);
        }
        // An ignored folder settles everything below it: git does not look inside, so no deeper
        // "!" line can bring a file back.
        if (decided && !decided->negated) return {true, true, *decided};
        if (decided) broughtBack = *decided;
        if (last) return {true, false, decided ? std::optional<GitRule>(*decided) : broughtBack};
    }
    return {};
}

}  // namespace vesk::scan
