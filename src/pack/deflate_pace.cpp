#include "pack/deflate_pace.hpp"

#include <algorithm>

namespace vesk::pack {
namespace {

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

// The link is the bound when the archive waiting for it would take this long to send, and is
// no less than this much.
constexpr double kBacklogSeconds = 1.0;
constexpr double kLeastBacklog = 2 << 20;

// While the link is not known: the careful choice, and the backlog that tells that the sending
// has fallen behind a fast pack.
constexpr Rung kCareful = kRungs[1];
constexpr std::int64_t kFallenBehind = 1 << 20;

// How much of a core other programs may take from the deflating threads: a quiet machine's
// background stays well under it; wineserver under a busy vesk.exe takes half a core or more.
constexpr double kOthersAllowance = 0.25;

// Whether other programs leave this process's deflating threads their cores.
bool coresFree(const LinkState& link) {
    if (link.cores == 0) return true;
    return link.othersBusy <= static_cast<double>(link.cores) - link.workers + kOthersAllowance;
}

}  // namespace

DeflateChoice paceFor(const LinkState& link, DeflateChoice fast) {
    if (!link.known) {
        const bool behind = link.backlog >= kFallenBehind && link.rate > 0 &&
                            link.rate <= kCareful.outputPerThread * link.workers;
        return behind && coresFree(link) ? kCareful.choice : fast;
    }
    if (!coresFree(link)) return fast;
    if (static_cast<double>(link.backlog) < std::max(kLeastBacklog, link.rate * kBacklogSeconds))
        return fast;
    for (const Rung& r : kRungs) {
        if (r.outputPerThread * link.workers >= link.rate) return r.choice;
    }
    return fast;
}

}  // namespace vesk::pack
