#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk {

// An absolute or relative URL read the way Go's net/url reads one, so that addresses are
// accepted, refused and written back exactly as the service's other clients do.
struct URL {
    struct Userinfo {
        std::string username;
        std::string password;
        bool hasPassword = false;
    };

    std::string Scheme;  // lower case
    std::string Opaque;  // what follows "scheme:" when no "//" does
    std::optional<Userinfo> User;
    std::string Host;     // host or host:port, brackets of an IPv6 address kept
    std::string Path;     // unescaped
    std::string RawPath;  // the path as written, when its escaping is not the default one
    bool OmitHost = false;
    bool ForceQuery = false;
    std::string RawQuery;
    std::string Fragment;
    std::string RawFragment;

    // The host without its port and without the brackets of an IPv6 address.
    std::string hostname() const;
    // The port, or empty.
    std::string port() const;
    // The path as it goes on the wire.
    std::string escapedPath() const;
    // The canonical form: scheme in lower case, escaping normalised.
    std::string string() const;
};

// Parses `raw`; the error reads like Go's: parse "RAW": WHY.
Result<URL> parseURL(std::string_view raw);

}  // namespace vesk
