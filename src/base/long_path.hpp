#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Windows refuses a path longer than its old limit (MAX_PATH, less the room CreateDirectory keeps
// for a file name) unless it is written in the "\\?\" form, which the system takes as it is.
inline constexpr std::size_t kShortPathLimit = 248;

// The "\\?\" form of an absolute Windows path: "/" turned into "\", empty and "." components
// dropped and ".." taking the component before it away (never the drive or the share), since the
// system resolves none of these in that form. "C:\a" gives "\\?\C:\a", "\\server\share\a" gives
// "\\?\UNC\server\share\a", and a path already in that form comes back as it is. No value for a
// path that is not absolute (relative, "\a" or "C:a"): it has to be made absolute first.
std::optional<std::string> longPathForm(std::string_view path);

}  // namespace vesk
