#pragma once

#include <filesystem>

// A self-signed certificate for 127.0.0.1, made once per test process with the openssl tool, for
// local services that speak HTTPS. Clients trust it through SSL_CERT_FILE.
namespace vesk::testing {

struct TestCert {
    std::filesystem::path cert;  // PEM, readable by anyone (the folder too)
    std::filesystem::path key;   // PEM
};

const TestCert& testCert();

}  // namespace vesk::testing
