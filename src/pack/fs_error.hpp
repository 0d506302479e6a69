#pragma once

#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace vesk::pack {

// A file-system error worded the way Go's os package words it: "open /a/b: permission denied".
Error fileError(std::string_view op, std::string_view path, std::error_code code);
// The same for a C library error number.
Error fileError(std::string_view op, std::string_view path, int code);

}  // namespace vesk::pack
