/*
 * Words file errors in one place: the overload for error numbers wraps its code and hands it to
 * the other, which composes text and kind.
 */
#include "os/fs_error.hpp"

#include <cctype>
#include <string>

#include "base/quote.hpp"

namespace vesk::os {

std::string reasonText(std::error_code code) {
    std::string reason = code.message();
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

Error fileError(std::string_view op, std::string_view path, std::error_code code) {
    std::string reason = reasonText(code);
    std::string text(op);
    text += ' ';
    text += shownName(path);
    text += ": ";
    text += reason;
    return Error(std::move(text), systemErrorKind(code));
}

// The generic category reads `code` as an errno value, so ENOENT reads "no such file or
// directory".
Error fileError(std::string_view op, std::string_view path, int code) {
    return fileError(op, path, std::error_code(code, std::generic_category()));
}

}  // namespace vesk::os
