/*
 * Computes the digest with the Windows CNG functions, where a non-null hash handle is what marks
 * the object as ready.
 */
#include "update/sha256.hpp"

#include <algorithm>

#include <windows.h>

#include <bcrypt.h>

namespace vesk::update {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        state_->algorithm = nullptr;
        // The hash handle stays null here, so ready reports false.
        return;
    }
    if (!BCRYPT_SUCCESS(
            BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        state_->hash = nullptr;
    }
}

Sha256::~Sha256() {
    // The hash goes before the provider it was created from; either may be missing after a failed
    // set-up.
    if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
    if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256::ready() const {
    return state_->hash != nullptr;
}

void Sha256::update(const void* data, std::size_t size) {
    auto p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // The length parameter is a 32-bit ULONG, so larger input goes in pieces of at most 1 GiB:
        // 2.5 GiB becomes 1, 1 and 0.5.
        ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        BCryptHashData(state_->hash, const_cast<PUCHAR>(p), chunk, 0);
        p += chunk;
        size -= chunk;
    }
}

std::array<unsigned char, 32> Sha256::finish() {
    std::array<unsigned char, 32> sum{};
    BCryptFinishHash(state_->hash, sum.data(), static_cast<ULONG>(sum.size()), 0);
    return sum;
}

}  // namespace vesk::update
