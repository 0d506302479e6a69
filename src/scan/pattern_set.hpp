#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/letter_case.hpp"
#include "scan/wildcard.hpp"

namespace vesk::scan {

// The .gitignore patterns that are tried on one kind of text (entries' names, or their whole
// paths), arranged so that a text costs about what the patterns that could match it cost rather
// than a pass over the whole file: a repeated pattern is kept once, with its latest line; one
// without wildcards is looked up; one that begins or ends with plain characters is tried only on
// texts that begin or end with them. Filled once, then only read, from several threads at once.
class PatternSet {
  public:
    explicit PatternSet(os::LetterCase letters) : letters_(letters) {}

    // Takes the well-formed pattern of line `index` (counted from 0), for folders only or not.
    void add(Wildcard pattern, bool folderOnly, std::size_t index);
    // Arranges what was added for lookups; called once, after the last add.
    void seal();

    // The latest pattern that matches `text` (of a folder when `dir`), as its index + 1; 0 when
    // none does. With `any`, the first one found will do.
    std::size_t latest(std::string_view text, bool dir, bool any) const;

  private:
    // The latest pattern of one text for any entry, and for folders only, as index + 1.
    struct Latest {
        std::size_t any = 0;
        std::size_t folders = 0;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    template <class T>
    using ByText = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
    struct Form {
        Wildcard wildcard;
        bool folderOnly = false;
        std::size_t last = 0;
    };
    // Forms that begin (or end) with plain characters, by those characters, with the lengths
    // that occur, shortest first.
    struct ByEnd {
        ByText<std::vector<std::size_t>> forms;
        std::vector<std::size_t> lengths;
    };

    // The text a lookup goes by: itself, or in lower case where case is ignored.
    std::string key(std::string_view text) const;
    // Whether `text` can be looked up: where case is ignored, only ASCII folds the simple way.
    bool keyed(std::string_view text) const;

    os::LetterCase letters_;
    ByText<Latest> literals_;
    // Where case is ignored, the looked-up literals again, tried in turn on texts beyond ASCII.
    std::vector<Form> foldedLiterals_;
    std::vector<Form> forms_;
    ByText<std::size_t> seen_;  // a form's text, "/" after it when for folders: its place
    ByEnd prefixed_, suffixed_;
    std::vector<std::size_t> others_;  // neither: tried on every text, the latest first
};

}  // namespace vesk::scan
