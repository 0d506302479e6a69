/*
 * Answers, for each path the user names, what a scan of the folder would do with it and why. A
 * path is first reduced to a clean form below the folder, then Explainer walks it one component at
 * a time from the top and stops at the first thing that settles the answer. Where git's own
 * reading of the ignore rules would differ, a second line says so. Answers are printed as they are
 * found, while missing and outside paths are collected into a single error at the end.
 */
#include "upload/why.hpp"

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/platform.hpp"
#include "base/quote.hpp"
#include "os/directory.hpp"
#include "scan/file_list.hpp"
#include "scan/git_notes.hpp"
#include "scan/git_rules.hpp"
#include "scan/ignore.hpp"
#include "scan/left_out_rule.hpp"

namespace vesk::upload {

namespace {

// `given` as a "/"-separated path below `folder` ("" for the folder itself), or nothing when it
// leads outside. "./x", "x/" and "a/../x" all name x; an absolute path must lie in the folder.
std::optional<std::string> relativePath(std::string_view given,
                                        const std::filesystem::path& folder) {
    std::string text(given);
    const std::filesystem::path asPath = utf8Path(text);
    if (asPath.is_absolute()) {
        const std::string base = folder.lexically_normal().generic_string();
        std::string full = asPath.lexically_normal().generic_string();
        std::string prefix = base;
        // The slash at the end keeps "/srv/apple" from counting as inside "/srv/app". A base that
        // already ends in one, such as "/", must not get a second.
        if (!prefix.ends_with('/')) prefix += '/';
        // The second test covers a base written with a slash at its end: "/srv/app" still names
        // the folder "/srv/app/".
        if (full == base || full + "/" == prefix) return std::string();
        if (!full.starts_with(prefix)) return std::nullopt;
        text = full.substr(prefix.size());
    }
    // The parts are views into `text`, so `text` must not change from here on. For "a/../x" the
    // loop pushes a, pops it at "..", then pushes x, which gives "x".
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Going above the folder counts as outside at once, even if later parts would lead
            // back in. This works on the text alone and follows no links.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string rel;
    for (std::string_view part : parts) {
        if (!rel.empty()) rel += '/';
        rel += part;
    }
    return rel;
}

// One path's answer, or nothing when the path is not there.
struct Answer {
    // When this is false, explainPaths ignores `text` and lists the path as missing.
    bool found = true;
    std::string text;
};

// Holds what the answers need, read for one folder: its ignore patterns and git's rules. One
// instance serves all the paths of a call, so the patterns are read once. The members are
// initialized in the order they are declared, and root_ must stay first because the others are
// built from it.
class Explainer {
  public:
    explicit Explainer(const std::filesystem::path& folder)
        : root_(pathText(folder)), files_(root_), patterns_(scan::readIgnore(root_)) {}

    // Takes a path as relativePath returns it: no empty, "." or ".." parts. For "web/dist/a.js" it
    // judges "web", then "web/dist", then the file, so a rule on a folder settles everything below
    // it before the file's own name is looked at.
    Answer explain(const std::string& rel) {
        if (rel.empty()) return {true, ".: the folder that is deployed"};
        std::string parent;
        std::size_t at = 0;
        for (;;) {
            const std::size_t slash = rel.find('/', at);
            const bool last = slash == std::string::npos;
            const std::string name = rel.substr(at, last ? std::string::npos : slash - at);
            // The path from the top down to this component, which the rules are matched against,
            // while `name` is the component alone.
            const std::string here = rel.substr(0, last ? rel.size() : slash);

            auto dir =
                os::Directory::open(parent.empty() ? root_ : files_.abs(parent), parent.empty());
            if (!dir) return {false, ""};
            os::EntryStatus status;
            if (int code = dir->status(name.c_str(), status); code != 0) {
                // These two codes mean that nothing is there. Another code means that the entry
                // could not be examined, which is an answer in itself and not a missing path.
                if (code == ENOENT || code == ENOTDIR) return {false, ""};
                return {true, shownName(here) + ": cannot be read, so the scan would stop there"};
            }
            if (status.kind == os::EntryKind::Other) {
                const std::string what =
                    "a link or special file, which the scan passes over (links are not followed)";
                if (last) return {true, shownName(here) + ": " + what};
                return {true, shownName(rel) + ": inside " + shownName(here) + ", " + what};
            }
            if (status.kind == os::EntryKind::Regular) {
                // A regular file in the middle of a path has nothing below it, so "notes.txt/x" is
                // not there.
                if (!last) return {false, ""};
                auto rule = scan::fileRule(name, here, patterns_);
                if (!rule) return {true, shownName(here) + ": uploaded" + gitSays(here, false, {})};
                return {true, shownName(here) + ": " + scan::describe(*rule, name, patterns_) +
                                  gitSays(here, false, rule)};
            }
            // The name "env" alone proves nothing. The pyvenv.cfg that Python puts in a virtual
            // environment is what marks it, and the disk is asked about it for this name alone.
            const bool python = name == "env" && dir->has((name + "/pyvenv.cfg").c_str());
            if (auto rule = scan::folderRule(name, here, python, patterns_)) {
                const std::string why = scan::describe(*rule, name, patterns_);
                if (last) return {true, shownName(here) + "/: " + why + gitSays(here, true, rule)};
                // The rule belongs to the folder above, but git is asked about the full path,
                // since its verdict there is what the user wants to compare.
                return {true, shownName(rel) + ": inside " + shownName(here) + "/, " + why +
                                  gitSays(rel, isFolder(rel), rule)};
            }
            if (last) {
                return {true, shownName(here) +
                                  "/: uploaded, with what no rule leaves out inside it" +
                                  gitSays(here, true, {})};
            }
            parent = here;
            at = slash + 1;
        }
    }

  private:
    // A line more where git would decide otherwise for `rel`, which the scan uploads (no
    // `rule`) or leaves out by `rule`: a nested .gitignore or a "**" across folders that leaves
    // it out, or a "!" line that brings it back. Only the folder's own .gitignore is this scan's
    // to tell about, so its other rules get no line; nor does a case this reading is not sure of.
    std::string gitSays(const std::string& rel, bool dir,
                        const std::optional<scan::LeftOutRule>& rule) {
        if (rule && rule->kind != scan::LeftOutRule::Kind::Gitignore) return "";
        const scan::GitVerdict git = git_.verdict(rel, dir);
        // Silent when git's verdict is unsure, rests on no rule, or agrees: `ignored` equal to
        // "there is a rule" means that both leave the path out or both keep it.
        if (!git.known || !git.by || git.ignored == rule.has_value()) return "";
        const scan::GitRule& by = *git.by;
        std::string_view what, why;
        if (rule) {
            if (!by.negated) return "";
            what = "brings it back";
            why = "vesk applies no ! lines";
        } else if (by.file != ".gitignore") {
            what = "leaves it out";
            why = "vesk reads only this folder's own .gitignore";
        } else if (scan::crossesFolders(by.text)) {
            what = "leaves it out";
            why = "vesk's ** does not span folders";
        } else {
            return "";
        }
        std::string out = "\n  git ";
        out.append(what).append(": ").append(shownName(by.file));
        out.append(" line ").append(std::to_string(by.line)).append(", ");
        out.append(printable(by.text)).append(" (").append(why).append(")");
        return out;
    }

    // Whether `rel`, below a folder the scan leaves out, is a folder itself.
    bool isFolder(const std::string& rel) const {
        // symlink_status does not follow links, so a link to a folder is no folder here. With `ec`
        // a failure does not throw, and the result is then false.
        std::error_code ec;
        return std::filesystem::is_directory(
            std::filesystem::symlink_status(utf8Path(files_.abs(rel)), ec));
    }

    std::string root_;
    scan::FileList files_;  // only for the paths to open folders by, as the scan builds them
    scan::ignore patterns_;
    scan::GitRules git_{root_};
};

std::string quotedList(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += ", ";
        out += quote(word);
    }
    return out;
}

}  // namespace

Status explainPaths(Context& ctx, const std::filesystem::path& folder,
                    const commands::Args& paths) {
    Explainer explainer(folder);
    std::vector<std::string> missing;
    std::vector<std::string> outside;
    for (const std::string& given : paths) {
        // Both error lists keep the path as the user typed it, so that it can be recognized in the
        // message.
        auto rel = relativePath(given, folder);
        if (!rel) {
            outside.push_back(given);
            continue;
        }
        Answer answer = explainer.explain(*rel);
        if (!answer.found) {
            missing.push_back(given);
            continue;
        }
        ctx.io.out << answer.text << '\n';
    }
    std::string problems;
    const std::string where = shownName(pathText(folder));
    if (!missing.empty())
        problems = "no such file or folder in " + where + ": " + quotedList(missing);
    if (!outside.empty()) {
        if (!problems.empty()) problems += "; ";
        problems += "outside the folder that is deployed (" + where + "): " + quotedList(outside);
    }
    // Reached after the loop, so one bad path does not keep the others from being answered, though
    // the command still fails.
    if (!problems.empty()) return fail(problems);
    return {};
}

}  // namespace vesk::upload
