#pragma once

#include <filesystem>

// A self-signed certificate for 127.0.0.1, made once per test process with the openssl tool, for
// local services that speak HTTPS. Clients trust it through SSL_CERT_FILE or
// SSL_CERT_DIR.
namespace vesk::testing {

struct TestCert {
    std::filesystem::path cert;  // PEM, readable by anyone (the folder too)
    std::filesystem::path key;   // PEM
    // A folder of trusted certificates under their hashed names, for SSL_CERT_DIR.
    std::filesystem::path dir;
};

const TestCert& testCert();

}  // namespace vesk::testing
