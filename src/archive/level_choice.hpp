#pragma once

#include "archive/deflate_block.hpp"

namespace vesk::archive {

// How one block of the stream is deflated.
struct DeflateChoice {
    DeflateEngine engine;
    int level;
    friend bool operator==(const DeflateChoice&, const DeflateChoice&) = default;
};

// Chooses how each block is deflated while the stream is being made (the pace implements it).
class LevelChoice {
  public:
    virtual ~LevelChoice() = default;
    // As the block is handed over to be deflated, on the thread that fills the blocks (Pack's),
    // which it may hold back.
    virtual DeflateChoice next() = 0;
    // On a deflating thread, as it begins the block: what `next` chose then, revised with what is
    // known now (a few blocks may wait between the two). Never waits.
    virtual DeflateChoice now(DeflateChoice chosen) { return chosen; }
};

}  // namespace vesk::archive
