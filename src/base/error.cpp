/*
 * Builds errors as chains linked by their causes and answers questions about them by walking from
 * the outermost error inwards. Each walk stops at the first link that matches, so an outer error
 * wins over one it wraps. Causes are const and shared, so copying an Error does not copy its
 * chain.
 */
#include "base/error.hpp"

#include <cerrno>

#include "base/format.hpp"

namespace vesk {

ErrorKind systemErrorKind(std::error_code code) {
    const std::error_condition c = code.default_error_condition();
    if (c == std::errc::no_such_file_or_directory) return ErrorKind::Missing;
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
        return ErrorKind::Denied;
    if (c == std::errc::no_space_on_device) return ErrorKind::NoSpace;
#if defined(EDQUOT)
    // EDQUOT has no std::errc name, so its number is compared, and only in the generic category,
    // where values are errno numbers.
    if (c.category() == std::generic_category() && c.value() == EDQUOT) return ErrorKind::NoSpace;
#endif
    return ErrorKind::Plain;
}

std::string APIError::text() const {
    if (!Message.empty()) return Message;
    return format("the API answered HTTP %d", Status);
}

Error::Error(std::string text, ErrorKind kind) : text_(std::move(text)), kind_(kind) {}

Error Error::api(APIError e) {
    // The text must be taken before `e` is moved from below, as the move may empty its Message.
    Error err(e.text(), ErrorKind::API);
    err.api_ = std::move(e);
    return err;
}

Error Error::exitCode(int status) {
    Error err(format("exit status %d", status), ErrorKind::Exit);
    err.exit_ = status;
    return err;
}

Error Error::wrap(std::string text, Error cause, ErrorKind kind) {
    Error err(std::move(text), kind);
    err.cause_ = std::make_shared<const Error>(std::move(cause));
    return err;
}

bool Error::is(ErrorKind kind) const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->kind_ == kind) return true;
    }
    return false;
}

const APIError* Error::apiError() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->api_) return &*e->api_;
    }
    return nullptr;
}

int Error::status() const {
    const APIError* api = apiError();
    return api != nullptr ? api->Status : 0;
}

std::optional<int> Error::exitStatus() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->kind_ == ErrorKind::Exit) return e->exit_;
    }
    return std::nullopt;
}

}  // namespace vesk
