#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace vesk::update {

// A SHA-256 digest computed as the data streams by, from the system's own cryptography.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False when the digest could not be set up; nothing else may be called then.
    bool ready() const;
    void update(const void* data, std::size_t size);
    // The digest of everything given to update; the object is spent afterwards.
    std::array<unsigned char, 32> finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vesk::update
