#include "api/trust_store.hpp"

#include <sys/stat.h>

namespace vesk::api {

namespace {

// Where the distributions keep the bundle of trusted certificates, most common first.
constexpr const char* kBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Gentoo, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL, CentOS
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL, CentOS
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/ssl/cert.pem",                                  // Alpine
};
constexpr const char* kFolder = "/etc/ssl/certs";

bool is(const char* path, mode_t type) {
    struct stat st {};
    return ::stat(path, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

TrustStore trustStore(const Platform& platform) {
    TrustStore store{platform.getenv("SSL_CERT_FILE"), platform.getenv("SSL_CERT_DIR")};
    if (store.caFile.empty()) {
        for (const char* bundle : kBundles) {
            if (is(bundle, S_IFREG)) {
                store.caFile = bundle;
                break;
            }
        }
    }
    if (store.caDir.empty() && is(kFolder, S_IFDIR)) store.caDir = kFolder;
    return store;
}

}  // namespace vesk::api
