#include "pace/pace_rule.hpp"

#include <algorithm>
#include <optional>

namespace vesk::pace {
namespace {

using archive::DeflateChoice;
using archive::DeflateEngine;

struct Rung {
    DeflateChoice choice;
    // Compressed bytes one thread makes per second at this level on source code, measured on
    // a 2.6 GHz x86-64 core (zlib 9 takes source in at ~15 MB/s, level 6 at ~21 MB/s): kept on
    // the low side, since the rest of the pack and the upload share the cores.
    double outputPerThread;
};

// Strongest first.
constexpr Rung kRungs[] = {
    {{DeflateEngine::Zlib, 9}, 3.0e6},
    {{DeflateEngine::Zlib, 6}, 5.0e6},
};
// Careful blocks: what a sending that has fallen behind gets first.
constexpr Rung kCareful = kRungs[1];
// Careful blocks in turn with fast ones keep a link busy that careful blocks alone could not:
// the backlog tells when to go back to fast. Up to this many times what careful blocks alone
// make, since beyond it a megabyte of backlog lasts too short a while to cover them.
constexpr double kInTurnReach = 2.0;
// The sending has fallen behind the pack when this much waits.
constexpr std::int64_t kFallenBehind = 1 << 20;

// While the link is measured: on a socket that follows the link closely, less need wait: what the
// system holds ahead is in its buffers by then, and every block made fast before a slow link
// shows is sent as it was made.
constexpr std::int64_t kFallenBehindFollowed = 256 << 10;

// Once the link is known: behind also means a quarter of a second's worth waits; and the link is
// the bound for long when the archive waiting for it would take a second to send, and is no less
// than a few megabytes: then blocks may go to the strongest level that keeps up.
constexpr double kBehindSeconds = 0.25;
constexpr double kBacklogSeconds = 1.0;
constexpr double kLeastBacklog = 2 << 20;

// A sending that had fallen behind has caught up once less than this waits: about what one
// block of source makes.
constexpr std::int64_t kCaughtUp = 64 << 10;

// How much of a core other programs may take from the deflating threads: a quiet machine's
// background stays well under it; wineserver under a busy vesk.exe takes half a core or more.
constexpr double kOthersAllowance = 0.25;

// Whether other programs leave this process's deflating threads their cores.
bool coresFree(const LinkState& link) {
    if (link.cores == 0) return true;
    return link.othersBusy <= static_cast<double>(link.cores) - link.workers + kOthersAllowance;
}

// The strongest level whose output on these threads keeps up with `rate`, if any does.
std::optional<DeflateChoice> strongestKeepingUp(const LinkState& link) {
    for (const Rung& r : kRungs) {
        if (r.outputPerThread * link.workers >= link.rate) return r.choice;
    }
    return std::nullopt;
}

// What careful blocks alone make on these threads.
double carefulOutput(const LinkState& link) {
    return kCareful.outputPerThread * link.workers;
}

}  // namespace

DeflateChoice paceFor(const LinkState& link, DeflateChoice fast) {
    if (!coresFree(link)) return fast;
    return link.known ? paceOnceKnown(link, fast) : paceWhileMeasured(link, fast);
}

DeflateChoice paceWhileMeasured(const LinkState& link, DeflateChoice fast) {
    const bool behind =
        link.lagging || link.backlog >= (link.followed ? kFallenBehindFollowed : kFallenBehind);
    const bool keepsUp = link.followed ? link.rate <= kInTurnReach * carefulOutput(link)
                                       : link.rate > 0 && link.rate <= carefulOutput(link);
    if (!behind || !keepsUp) return fast;
    if (link.followed) {
        if (auto strongest = strongestKeepingUp(link)) return *strongest;
    }
    return kCareful.choice;
}

DeflateChoice paceOnceKnown(const LinkState& link, DeflateChoice fast) {
    const auto backlog = static_cast<double>(link.backlog);
    if (backlog >= std::max(kLeastBacklog, link.rate * kBacklogSeconds)) {
        if (auto strongest = strongestKeepingUp(link)) return *strongest;
    }
    const bool behind =
        backlog >= std::max(static_cast<double>(kFallenBehind), link.rate * kBehindSeconds);
    if (!behind || link.rate > kInTurnReach * carefulOutput(link)) return fast;
    return kCareful.choice;
}

DeflateChoice Pace::choose(LinkState link) {
    if (link.backlog < kCaughtUp) lagging_ = false;
    link.lagging = lagging_;
    const DeflateChoice c = paceFor(link, fast_);
    lagging_ = c != fast_;
    return c;
}

}  // namespace vesk::pace
