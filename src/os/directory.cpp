/*
 * Stores a folder's entries as small records that point into one shared string of names. Records
 * hold offsets, not pointers, so they stay valid when the string grows and moves.
 */
#include "os/directory.hpp"

#include <algorithm>

namespace vesk::os {

void Listing::add(std::string_view name, EntryKind kind) {
    // The offset is the buffer's length before the name is appended, so this must come first.
    items_.push_back({static_cast<std::uint32_t>(names_.size()),
                      static_cast<std::uint32_t>(name.size()), kind, false, 0});
    names_.append(name);
    names_.push_back('\0');
}

void Listing::add(std::string_view name, const EntryStatus& status) {
    add(name, status.kind);
    items_.back().known = true;
    items_.back().size = status.size;
}

// When it returns false, out is left untouched; on success its readable field still keeps the
// caller's value.
bool Listing::status(std::size_t i, EntryStatus& out) const {
    const Item& item = items_[i];
    if (!item.known) return false;
    out.kind = item.kind;
    out.size = item.size;
    out.exec = false;  // execute bits come from a status read, where the system has them
    return true;
}

// Only the records move; the names stay where they were added.
void Listing::sort() {
    std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
        return std::string_view(names_.data() + a.offset, a.length) <
               std::string_view(names_.data() + b.offset, b.length);
    });
}

}  // namespace vesk::os
