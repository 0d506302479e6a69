/*
 * Finds the latest pattern that matches a text without trying them all. add puts plain texts in a
 * hash map and the rest in a list of forms; seal sorts the forms and groups them by their plain
 * end or beginning; latest then asks only the groups the text fits. The groups hold positions in
 * the sorted list, so seal must come after the last add and before the first lookup. Results are
 * index + 1, which leaves 0 free for "no match".
 */
#include "scan/pattern_set.hpp"

#include <algorithm>

namespace vesk::scan {
namespace {

bool ascii(std::string_view text) {
    for (char c : text) {
        // Without the cast, a signed char would be negative for such bytes and never reach 0x80.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

bool PatternSet::keyed(std::string_view text) const {
    return letters_ == os::LetterCase::Exact || ascii(text);
}

// Changes single bytes only, so a key is as long as its text; the lookups by length rely on that.
std::string PatternSet::key(std::string_view text) const {
    std::string out(text);
    if (letters_ == os::LetterCase::Ignore) {
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Expects rising indexes: a later add overwrites the earlier index without comparing them.
void PatternSet::add(Wildcard pattern, bool folderOnly, std::size_t index) {
    const bool literal = pattern.literal() && keyed(pattern.text());
    std::string text = literal ? key(pattern.text()) : pattern.text();
    if (literal) {
        // A new entry starts with both at 0. "build" at index 2 and "build/" at index 5 give any =
        // 3 and folders = 6.
        Latest& latest = literals_[text];
        (folderOnly ? latest.folders : latest.any) = index + 1;
        // Where case is ignored, texts beyond ASCII still meet these one by one.
        if (letters_ == os::LetterCase::Exact) return;
    }
    // The first letter keeps the two lists apart, since the stored value is a position in one of
    // them; the second keeps "build" and "build/" from being merged.
    std::string seen = std::string(literal ? "l" : "w") + (folderOnly ? "/" : "-") + text;
    std::vector<Form>& list = literal ? foldedLiterals_ : forms_;
    auto [at, fresh] = seen_.try_emplace(std::move(seen), list.size());
    if (fresh) {
        list.push_back({std::move(pattern), folderOnly, index});
    } else {
        // "*.log" at indexes 0 and 7 stays one form, with last = 7.
        list[at->second].last = index;
    }
}

void PatternSet::seal() {
    auto latestFirst = [](const Form& a, const Form& b) { return a.last > b.last; };
    std::sort(forms_.begin(), forms_.end(), latestFirst);
    std::sort(foldedLiterals_.begin(), foldedLiterals_.end(), latestFirst);
    auto file = [this](ByEnd& ends, std::string_view part, std::size_t i) {
        ends.forms[key(part)].push_back(i);
        ends.lengths.push_back(part.size());
    };
    // Each list stays in the forms' order: the latest first.
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        const Wildcard& w = forms_[i].wildcard;
        // One group is enough for a form, as latest asks both kinds and then matches the whole
        // pattern.
        if (!w.suffix().empty() && keyed(w.suffix())) {
            file(suffixed_, w.suffix(), i);
        } else if (!w.prefix().empty() && keyed(w.prefix())) {
            file(prefixed_, w.prefix(), i);
        } else {
            others_.push_back(i);
        }
    }
    // Ascending lengths let latest stop at the first one longer than the text; without repeats, no
    // group is tried twice.
    for (ByEnd* ends : {&prefixed_, &suffixed_}) {
        std::sort(ends->lengths.begin(), ends->lengths.end());
        ends->lengths.erase(std::unique(ends->lengths.begin(), ends->lengths.end()),
                            ends->lengths.end());
    }
    // Its places went stale when the lists were sorted.
    seen_ = {};
}

std::size_t PatternSet::latest(std::string_view text, bool dir, bool any) const {
    std::size_t best = 0;
    bool done = false;
    // Later lines only: what matches before the best found so far changes nothing.
    auto tryForm = [&](const Form& f) {
        if ((f.folderOnly && !dir) || !f.wildcard.match(text, letters_)) return;
        best = f.last + 1;
        done = any;
    };
    auto tryEach = [&](const std::vector<Form>& list) {
        for (const Form& f : list) {
            // The list runs from latest to earliest, so the first form that cannot beat `best`
            // ends it. With best = 6 and forms whose last is 9, 5 and 2, only the first is tried.
            if (done || f.last + 1 <= best) return;
            tryForm(f);
        }
    };
    auto tryListed = [&](const std::vector<std::size_t>& list) {
        for (std::size_t i : list) {
            if (done || forms_[i].last + 1 <= best) return;
            tryForm(forms_[i]);
        }
    };
    auto tryEnds = [&](const ByEnd& ends, bool atEnd) {
        for (std::size_t length : ends.lengths) {
            if (done || length > text.size()) return;
            // For "app.min.css" and lengths 4 and 8, this looks up ".css" and then ".min.css".
            std::string_view part =
                atEnd ? text.substr(text.size() - length) : text.substr(0, length);
            auto found = letters_ == os::LetterCase::Exact ? ends.forms.find(part)
                                                           : ends.forms.find(key(part));
            if (found != ends.forms.end()) tryListed(found->second);
        }
    };

    if (!keyed(text)) {
        // Where case is ignored, a character beyond ASCII may fold to an ASCII one (the Kelvin
        // sign is a k): such a text meets every pattern in turn.
        tryEach(foldedLiterals_);
        // `best` carries over from the literals, so only later forms are still tried, or none once
        // `done` is set.
        tryEach(forms_);
        return best;
    }
    auto found =
        letters_ == os::LetterCase::Exact ? literals_.find(text) : literals_.find(key(text));
    if (found != literals_.end()) {
        best = found->second.any;
        // With any = 3 and folders = 6, a folder gets 6 and a file 3.
        if (dir) best = std::max(best, found->second.folders);
        if (any && best != 0) return best;
    }
    // The order of these three does not change the latest match, because `best` only rises.
    tryListed(others_);
    tryEnds(suffixed_, true);
    tryEnds(prefixed_, false);
    return best;
}

}  // namespace vesk::scan
