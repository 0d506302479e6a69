// Linked into the static Linux release only. A static glibc and OpenSSL would load code from the
// host at run time: NSS modules for names, services and users (built for the host's glibc, not
// ours: they crash the process), and OpenSSL's providers and engines that the host's openssl.cnf
// activates. Names are resolved by c-ares instead; what follows makes sure nothing else does it.

#include <cerrno>
#include <cstddef>

#include <netdb.h>
#include <openssl/crypto.h>

namespace {

// The first initialisation of libcrypto decides whether the configuration is read; later calls
// asking for it, libcurl's among them, find it already done.
const bool kWithoutHostConfiguration =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;

}  // namespace

// The release links with --wrap for each of these, so that glibc's versions, which go through
// NSS or load shared objects, are not in the program at all. OpenSSL's socket and DSO code and
// c-ares's service lookups still name them (libcurl calls none of those paths); here they fail as
// if nothing were found.
extern "C" {

int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** result) {
    *result = nullptr;
    return EAI_FAIL;
}

// No list is ever made, so there is none to free; glibc's own would bring its getaddrinfo along.
void __wrap_freeaddrinfo(addrinfo*) {}

hostent* __wrap_gethostbyname(const char*) {
    h_errno = NO_RECOVERY;
    return nullptr;
}

int __wrap_getnameinfo(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int) {
    return EAI_FAIL;
}

servent* __wrap_getservbyname(const char*, const char*) {
    return nullptr;
}

int __wrap_getservbyport_r(int, const char*, servent*, char*, std::size_t, servent** result) {
    *result = nullptr;
    return ENOENT;
}

void* __wrap_dlopen(const char*, int) {
    return nullptr;
}

}  // extern "C"
