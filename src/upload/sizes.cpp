#include "upload/sizes.hpp"

#include <algorithm>

#include "base/quote.hpp"
#include "upload/human.hpp"

namespace vesk::upload {

namespace {

// Larger first; a path breaks the tie so the lists do not depend on the walk.
bool before(const SizedPath& a, const SizedPath& b) {
    return a.size != b.size ? a.size > b.size : a.path < b.path;
}

// Keeps the `limit` entries that come first in `before` order in `heap`, whose top is the last
// of them; a path is copied only when it gets in.
void keep(std::vector<SizedPath>& heap, std::size_t limit, std::string_view path,
          std::int64_t size) {
    if (limit == 0) return;
    if (heap.size() == limit) {
        const SizedPath& last = heap.front();
        if (!(size > last.size || (size == last.size && path < last.path))) return;
        std::pop_heap(heap.begin(), heap.end(), before);
        heap.pop_back();
    }
    heap.push_back({std::string(path), size});
    std::push_heap(heap.begin(), heap.end(), before);
}

std::vector<SizedPath> inOrder(std::vector<SizedPath> heap) {
    std::sort_heap(heap.begin(), heap.end(), before);
    return heap;
}

}  // namespace

void SizeTally::add(std::string_view rel, std::int64_t size) {
    keep(files_, limit_, rel, size);
    for (std::size_t slash = rel.find('/'); slash != std::string_view::npos;
         slash = rel.find('/', slash + 1)) {
        std::string_view folder = rel.substr(0, slash + 1);
        auto it = folders_.find(folder);
        if (it == folders_.end()) it = folders_.emplace(std::string(folder), 0).first;
        it->second += size;
    }
}

std::vector<SizedPath> SizeTally::largestFiles() const {
    return inOrder(files_);
}

std::vector<SizedPath> SizeTally::largestFolders() const {
    std::vector<SizedPath> heap;
    for (const auto& [folder, size] : folders_) keep(heap, limit_, folder, size);
    return inOrder(std::move(heap));
}

std::string sizeTable(const std::vector<SizedPath>& entries) {
    std::vector<std::string> sizes;
    std::size_t width = 0;
    for (const SizedPath& e : entries) {
        sizes.push_back(upload::human(e.size));
        width = std::max(width, sizes.back().size());
    }
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "  " + std::string(width - sizes[i].size(), ' ') + sizes[i] + "  " +
               shownName(entries[i].path) + '\n';
    }
    return out;
}

}  // namespace vesk::upload
