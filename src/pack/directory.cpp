/*
 * Keeps the names end to end in one buffer, with items that point into it, so sorting moves only
 * the items.
 */
#include "pack/directory.hpp"

#include <algorithm>

namespace vesk::pack {

void Listing::add(std::string_view name, EntryKind kind) {
    items_.push_back(
        {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), kind});
    // Appended after the item has taken its offset from the buffer's old size.
    names_.append(name);
    names_.push_back('\0');
}

void Listing::sort() {
    std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
        return std::string_view(names_.data() + a.offset, a.length) <
               std::string_view(names_.data() + b.offset, b.length);
    });
}

}  // namespace vesk::pack
