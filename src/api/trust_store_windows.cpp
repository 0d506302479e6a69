#include "api/trust_store.hpp"

namespace vesk::api {

// Schannel checks against the Windows certificate store; the variables add to it when set.
TrustStore trustStore(const Platform& platform) {
    return {platform.getenv("SSL_CERT_FILE"), platform.getenv("SSL_CERT_DIR")};
}

}  // namespace vesk::api
