#pragma once

#include <string>

#include "base/platform.hpp"

namespace vesk::api {

// The certificates that HTTPS answers are checked against: a bundle file and a folder of hashed
// certificates; an empty one leaves that part to the TLS library.
struct TrustStore {
    std::string caFile;
    std::string caDir;
};

// SSL_CERT_FILE and SSL_CERT_DIR when they are set, else the system's own store, found where the
// common Linux distributions keep it (the release binary carries no built-in path of its own).
TrustStore trustStore(const Platform& platform);

}  // namespace vesk::api
