#include "scan/file_list.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "base/platform.hpp"
#include "os/native_path.hpp"

namespace vesk::scan {
FileList::FileList(std::string_view root) : prefix_(os::nativePrefix(root)) {}

const char* FileList::keep(std::string_view text) {
    if (text.size() > freeLength_) {
        // A path longer than a block gets a block of its own; the rest of the old one is not
        // touched and so costs no memory.
        std::size_t length = std::max(kTextBlock, text.size());
        texts_.push_back(std::make_unique_for_overwrite<char[]>(length));
        free_ = texts_.back().get();
        freeLength_ = length;
    }
    char* at = free_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    free_ += text.size();
    freeLength_ -= text.size();
    return at;
}

void FileList::add(std::string_view rel, std::int64_t size, bool exec) {
    // No path the system can open comes near this; the record keeps its length in 32 bits.
    if (rel.size() > std::numeric_limits<std::uint32_t>::max()) std::abort();
    if (count_ % kRecordsPerBlock == 0)
        records_.push_back(std::make_unique_for_overwrite<Record[]>(kRecordsPerBlock));
    records_.back()[count_ % kRecordsPerBlock] = {keep(rel), size,
                                                  static_cast<std::uint32_t>(rel.size()), exec};
    ++count_;
    total_ += size;
}

File FileList::operator[](std::size_t i) const {
    const Record& r = records_[i / kRecordsPerBlock][i % kRecordsPerBlock];
    return {std::string_view(r.rel, r.length), r.size, r.exec};
}

std::string FileList::abs(std::string_view rel) const {
    std::string out;
    abs(rel, out);
    return out;
}

void FileList::abs(std::string_view rel, std::string& out) const {
    out.assign(prefix_);
    os::appendNative(out, rel);
}

}  // namespace vesk::scan
