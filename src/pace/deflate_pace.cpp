#include "pace/deflate_pace.hpp"

#include <algorithm>
#include <optional>

namespace vesk::pace {
namespace {

struct Rung {
    archive::DeflateChoice choice;
    // Compressed bytes one thread makes per second at this level on source code, measured on
    // a 2.6 GHz x86-64 core (zlib 9 takes source in at ~15 MB/s, level 6 at ~21 MB/s): kept on
    // the low side, since the rest of the pack and the upload share the cores.
    double outputPerThread;
};

// Strongest first.
constexpr Rung kRungs[] = {
    {{archive::DeflateEngine::Zlib, 9}, 3.0e6},
    {{archive::DeflateEngine::Zlib, 6}, 5.0e6},
};

// The link is the bound for long when the archive waiting for it would take this long to send,
// and is no less than this much: then blocks may go to the strongest level that keeps up.
constexpr double kBacklogSeconds = 1.0;
constexpr double kLeastBacklog = 2 << 20;

// The sending has fallen behind the pack when this much waits (and at least a quarter of a
// second's worth, once the link is known): then blocks are made with care. Before the link is
// known, on a socket that follows it closely, less: what the system holds ahead is in its
// buffers by then, and every block made fast before a slow link shows is sent as it was made.
constexpr Rung kCareful = kRungs[1];
constexpr std::int64_t kFallenBehind = 1 << 20;
constexpr std::int64_t kFallenBehindFollowed = 256 << 10;
constexpr double kBehindSeconds = 0.25;
// Careful blocks in turn with fast ones keep a link busy that careful blocks alone could not:
// the backlog tells when to go back to fast. Up to this many times what careful blocks alone
// make, since beyond it a megabyte of backlog lasts too short a while to cover them.
constexpr double kInTurnReach = 2.0;

// How much of a core other programs may take from the deflating threads: a quiet machine's
// background stays well under it; wineserver under a busy vesk.exe takes half a core or more.
constexpr double kOthersAllowance = 0.25;

// Whether other programs leave this process's deflating threads their cores.
bool coresFree(const LinkState& link) {
    if (link.cores == 0) return true;
    return link.othersBusy <= static_cast<double>(link.cores) - link.workers + kOthersAllowance;
}

// The strongest level whose output on these threads keeps up with `rate`, if any does.
std::optional<archive::DeflateChoice> strongestKeepingUp(const LinkState& link) {
    for (const Rung& r : kRungs) {
        if (r.outputPerThread * link.workers >= link.rate) return r.choice;
    }
    return std::nullopt;
}

}  // namespace

archive::DeflateChoice paceFor(const LinkState& link, archive::DeflateChoice fast) {
    if (!coresFree(link)) return fast;
    const auto backlog = static_cast<double>(link.backlog);
    if (link.known && backlog >= std::max(kLeastBacklog, link.rate * kBacklogSeconds)) {
        if (auto strongest = strongestKeepingUp(link)) return *strongest;
    }
    const double least = !link.known && link.followed ? kFallenBehindFollowed : kFallenBehind;
    const bool behind =
        (link.lagging && !link.known) ||
        backlog >= std::max<double>(least, link.known ? link.rate * kBehindSeconds : 0);
    const double careful = kCareful.outputPerThread * link.workers;
    const bool keepsUp = link.known || link.followed ? link.rate <= kInTurnReach * careful
                                                     : link.rate > 0 && link.rate <= careful;
    if (!behind || !keepsUp) return fast;
    if (!link.known && link.followed) {
        // The sending lags on a socket that follows the link, and the link is slower than the
        // pack: every block until its pace is known is sent as it was made, so it is made with
        // the strongest level that keeps up with what the link has shown so far (the strongest
        // of all while it has shown nothing: a fast link shows itself within a quarter second).
        if (auto strongest = strongestKeepingUp(link)) return *strongest;
    }
    return kCareful.choice;
}

}  // namespace vesk::pace
