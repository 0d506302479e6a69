/*
 * Computes SHA-256 digests as hexadecimal text, feeding the chunk in repeatedly so that a large
 * input never has to exist in memory.
 */
#include "digest.hpp"

#include <cctype>

#include <openssl/evp.h>

namespace vesk::testing {

std::string sha256Hex(std::string_view chunk, std::size_t times) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    for (std::size_t i = 0; i < times; ++i) EVP_DigestUpdate(md, chunk.data(), chunk.size());
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(md, sum, &size);
    EVP_MD_CTX_free(md);
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        // High half first: the byte 0xAF becomes "af".
        out += "0123456789abcdef"[sum[i] >> 4];
        out += "0123456789abcdef"[sum[i] & 0xF];
    }
    return out;
}

std::string upperCase(std::string text) {
    // std::toupper is undefined for negative values, which a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace vesk::testing
