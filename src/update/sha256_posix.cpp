/*
 * Computes the digest with OpenSSL's EVP functions on one context that lives as long as the
 * object.
 */
#include "update/sha256.hpp"

#include <openssl/evp.h>

namespace vesk::update {

struct Sha256::State {
    EVP_MD_CTX* md = nullptr;
    bool ready = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->md = EVP_MD_CTX_new();
    // The null test comes first, so a failed allocation shows up as not ready instead of reaching
    // EVP_DigestInit_ex.
    state_->ready =
        state_->md != nullptr && EVP_DigestInit_ex(state_->md, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() {
    // EVP_MD_CTX_free accepts null, so this also holds after a failed allocation.
    EVP_MD_CTX_free(state_->md);
}

bool Sha256::ready() const {
    return state_->ready;
}

void Sha256::update(const void* data, std::size_t size) {
    EVP_DigestUpdate(state_->md, data, size);
}

std::array<unsigned char, 32> Sha256::finish() {
    std::array<unsigned char, 32> sum{};
    unsigned size = 0;
    EVP_DigestFinal_ex(state_->md, sum.data(), &size);
    return sum;
}

}  // namespace vesk::update
