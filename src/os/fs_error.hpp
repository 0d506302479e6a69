#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace vesk::os {

// The system's text for an error, starting in lower case as error texts here do.
std::string reasonText(std::error_code code);

// A file-system error worded the way Go's os package words it: "open /a/b: permission denied"
// (a path that would not show as itself is quoted), of the kind systemErrorKind tells.
Error fileError(std::string_view op, std::string_view path, std::error_code code);
// The same for a C library error number.
Error fileError(std::string_view op, std::string_view path, int code);

}  // namespace vesk::os
