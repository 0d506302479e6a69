#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace vesk {

// What callers may need to recognise about an error without reading its text.
enum class ErrorKind {
    Plain,
    API,             // the service answered with status 300 or above
    Exit,            // exitCode: only the process status remains to be set
    DamagedSession,  // the session file exists but cannot be decoded
    EndOfFile,       // input ended before it was expected to
    NotRegularFile,  // a pipe, device, folder or link where a regular file was to be read
    TooLarge,        // a file holds more than may be read of it whole
    Missing,         // a file or folder that is not there (any more)
    Denied,          // the system refused to open a file or folder, or it is locked
    NoSpace,         // the disk, or the user's share of it, is full
    Changed,         // a file was written to while it was being read
    Unreachable,     // a request got no answer: no connection, or one that broke or timed out
};

// Missing, Denied or NoSpace for a system error of those kinds; Plain for any other.
ErrorKind systemErrorKind(std::error_code code);

// An answer of the service with status 300 or above.
struct APIError {
    int Status = 0;
    std::string Code;
    std::string Message;

    std::string text() const;
};

// One error value: its text, what kind it is, and the error it wraps (Go's %w), if any.
class Error {
public:
    explicit Error(std::string text, ErrorKind kind = ErrorKind::Plain);

    static Error api(APIError e);
    // exitCode: an error whose only job is to end the process with `status`.
    static Error exitCode(int status);
    // An error whose text already holds the cause's text; the cause stays inspectable.
    static Error wrap(std::string text, Error cause, ErrorKind kind = ErrorKind::Plain);

    const std::string& text() const { return text_; }
    ErrorKind kind() const { return kind_; }
    const Error* cause() const { return cause_.get(); }

    // True when this error or one it wraps is of `kind`.
    bool is(ErrorKind kind) const;
    // The APIError this error is or wraps, if any.
    const APIError* apiError() const;
    // The HTTP status of the APIError this error is or wraps; 0 when there is none.
    int status() const;
    // The status of the exitCode this error is or wraps, if any.
    std::optional<int> exitStatus() const;

private:
    std::string text_;
    ErrorKind kind_ = ErrorKind::Plain;
    std::optional<APIError> api_;
    int exit_ = 0;
    std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error(std::move(text)));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace vesk
