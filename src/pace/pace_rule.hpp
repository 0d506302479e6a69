#pragma once

#include <cstdint>

#include "archive/level_choice.hpp"

namespace vesk::pace {

// Where the archive stands against the link it is sent over.
struct LinkState {
    // Whether the link has been watched long enough for `rate` to mean something.
    bool known = false;
    // Bytes of archive written but not yet taken for sending.
    std::int64_t backlog = 0;
    // Bytes per second taken for sending lately (0 where not told yet).
    double rate = 0;
    // Threads deflating.
    unsigned workers = 1;
    // The cores this process may use (0: not known), and how many of them other programs kept
    // busy lately.
    unsigned cores = 0;
    double othersBusy = 0;
    // Whether what is taken for sending follows the link closely: the system holds little of it
    // ahead of the link, so a sending that lags the writing is the link's doing.
    bool followed = false;
    // Whether, before the link is known, the sending fell behind and has not caught up since.
    bool lagging = false;
};

// While the archive is made faster than the link takes it, time spent deflating harder is free:
// the link is the bound, and every byte saved is time saved. But never harder while other
// programs keep the cores busy: then the sending may lag because the processor is short, not the
// link (under wine, its server does every file and socket call), and deflating harder would only
// take the processor from them. Otherwise the rule has two phases, as the link is watched.
archive::DeflateChoice paceFor(const LinkState& link, archive::DeflateChoice fast);

// While the link is measured (not known yet): harder blocks only while the sending lags the pack
// (a megabyte waits; a quarter megabyte where the socket follows the link), unless what it took
// since the system's buffers were full shows a fast link. Where the sending follows the link
// closely, every block until its pace is known is sent as it was made, so it goes to the
// strongest level that keeps up with what the link has shown (the strongest of all while it has
// shown nothing: a fast link shows itself within a quarter second). Elsewhere careful blocks
// (zlib 6), and only once the rate shows a link careful blocks alone keep up with (under wine the
// sending lags for want of processor as much as of link).
archive::DeflateChoice paceWhileMeasured(const LinkState& link, archive::DeflateChoice fast);

// Once the link is known: when the sending has fallen behind (a megabyte waits, and a quarter of
// a second's worth), blocks are made with care (zlib 6); once archive piles up (a second's worth,
// and a few megabytes at least), they go to the strongest level whose output on these threads
// still keeps up with the link. Careful blocks that cannot keep up alone still do in turn with
// `fast` ones on a link not far beyond them: the backlog shrinks under careful blocks, and the
// blocks after that are `fast` until it has grown again.
archive::DeflateChoice paceOnceKnown(const LinkState& link, archive::DeflateChoice fast);

// The rule with its one memory: a sending that fell behind while the link was measured stays
// behind until it catches up (it takes what is written in pieces, so the backlog comes and goes).
// Not thread-safe: its owner calls it under its own lock.
class Pace {
  public:
    explicit Pace(archive::DeflateChoice fast) : fast_(fast) {}
    // The choice for the link as it stands (its `lagging` is this memory's), remembered.
    archive::DeflateChoice choose(LinkState link);
    archive::DeflateChoice fast() const { return fast_; }

  private:
    const archive::DeflateChoice fast_;
    bool lagging_ = false;
};

}  // namespace vesk::pace
