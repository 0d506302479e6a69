#include "os/folder_chain.hpp"

#include <cerrno>

#include "os/fs_error.hpp"
#include "os/native_path.hpp"

namespace vesk::os {

FolderChain::FolderChain(std::string root) : root_(std::move(root)), prefix_(nativePrefix(root_)) {
    // One character put in, not a literal assigned: GCC 12's optimiser warns of an overlap
    // (-Wrestrict) that cannot happen in the literal's copy.
    if (root_.empty()) root_.assign(1, '.');
}

std::string FolderChain::pathOf(std::string_view rel) const {
    std::string out;
    joinNative(out, prefix_, rel);
    return out;
}

Result<Directory*> FolderChain::folder(std::string_view rel) {
    if (levels_.empty()) {
        auto root = Directory::open(root_, true);
        if (!root) return fail(root.error());
        levels_.push_back({0, std::move(*root)});
        open_ = 1;
    }
    if (int code = reach(rel); code != 0) return fail(fileError("open", pathOf(rel), code));
    return &*levels_.back().dir;
}

Result<os::OpenedFile> FolderChain::openFile(std::string_view rel) {
    auto slash = rel.rfind('/');
    std::string_view above =
        slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
    joinNative(path_, prefix_, rel);
    if (levels_.empty()) {
        if (auto root = folder(""); !root) return fail(root.error());
    }
    if (int code = reach(above); code != 0) {
        // A folder on the way that is a link or a file now (refused, never followed) changed
        // since the scan, as a file swapped for a link did.
        Error error = fileError("open", path_, code);
        if (code != ENOTDIR && code != ELOOP) return fail(std::move(error));
        return fail(Error(error.text(), ErrorKind::NotRegularFile));
    }
    name_.assign(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
    return levels_.back().dir->openFile(name_.c_str(), path_);
}

int FolderChain::reach(std::string_view rel) {
    // Keep the levels that lead to `rel`; the others are done with.
    while (levels_.size() > 1) {
        std::size_t end = levels_.back().end;
        if (end <= rel.size() && rel.substr(0, end) == std::string_view(rel_).substr(0, end) &&
            (end == rel.size() || rel[end] == '/')) {
            break;
        }
        if (levels_.back().dir) --open_;
        levels_.pop_back();
    }
    rel_.assign(rel);

    // Those closed to save descriptors are opened again from the nearest open one above.
    std::size_t open = levels_.size() - 1;
    while (!levels_[open].dir) --open;
    for (std::size_t i = open + 1; i < levels_.size(); ++i) {
        if (int code = openLevel(i); code != 0) {
            while (levels_.size() > i) levels_.pop_back();
            return code;
        }
    }

    for (std::size_t at = levels_.back().end; at < rel.size();) {
        std::size_t start = at == 0 ? 0 : at + 1;
        std::size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        levels_.push_back({end, std::nullopt});
        if (int code = openLevel(levels_.size() - 1); code != 0) {
            levels_.pop_back();
            return code;
        }
        at = end;
    }
    return 0;
}

int FolderChain::openLevel(std::size_t i) {
    std::size_t start = levels_[i - 1].end == 0 ? 0 : levels_[i - 1].end + 1;
    name_.assign(rel_, start, levels_[i].end - start);
    auto dir = levels_[i - 1].dir->child(name_.c_str(),
                                         pathOf(std::string_view(rel_).substr(0, levels_[i].end)));
    if (!dir) return dir.error();
    levels_[i].dir.emplace(std::move(*dir));
    ++open_;
    closeSome(i);
    return 0;
}

void FolderChain::closeSome(std::size_t keep) {
    for (std::size_t i = 1; open_ > kOpenAtMost && i < levels_.size(); ++i) {
        if (i == keep || !levels_[i].dir) continue;
        levels_[i].dir.reset();
        --open_;
    }
}

}  // namespace vesk::os
