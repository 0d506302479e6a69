#include "pack/fs_error.hpp"

#include <cctype>
#include <string>

namespace vesk::pack {

Error fileError(std::string_view op, std::string_view path, std::error_code code) {
    std::string reason = code.message();
    // The C library capitalises its messages; error texts here start in lower case.
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    std::string text(op);
    text += ' ';
    text += path;
    text += ": ";
    text += reason;
    return Error(std::move(text));
}

Error fileError(std::string_view op, std::string_view path, int code) {
    return fileError(op, path, std::error_code(code, std::generic_category()));
}

}  // namespace vesk::pack
