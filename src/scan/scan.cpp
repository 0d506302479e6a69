#include "scan/scan.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <system_error>

#include "base/platform.hpp"
#include "os/cores.hpp"
#include "os/directory.hpp"
#include "os/fs_error.hpp"
#include "scan/folder_prefetch.hpp"
#include "scan/folder_reader.hpp"
#include "scan/ignore.hpp"

namespace vesk::scan {
namespace {

// One folder of the walk: what was read of it, how far the walk has gone, where its subfolders
// are among its entries, and the next few of them as posted to be read ahead, in order.
struct Frame {
    std::string rel;
    FolderWork work;
    std::size_t next = 0;
    std::vector<std::uint32_t> subfolders;
    std::size_t posted = 0;
    std::deque<FolderPrefetch::Ticket> tickets;
};

// Subfolders of one folder posted at once: a folder of a million subfolders costs no more to
// read ahead than one of a few hundred.
constexpr std::size_t kPostedAtOnce = 256;

// Threads that read folders ahead of the walk: the status reads are most of a scan's time, and
// the system serves those of different folders at once. A few keep the walk fed. Where the
// listing gives the status, there are none to spread, and the folders alone are not worth the
// handing over (under wine, helpers made a scan slower).
unsigned helpers() {
    constexpr unsigned kMostHelpers = 3;
    if (os::listingGivesStatus()) return 0;
    return std::min(os::usableCores(), kMostHelpers + 1) - 1;
}

class Walker {
  public:
    Walker(const std::string& root, const ignore& patterns, ScanResult& out,
           const SeenEntries& onSeen, FolderReader::Options options)
        : own_(root, patterns, options),
          ahead_([&] { return std::make_unique<FolderReader>(root, patterns, options); },
                 helpers()),
          out_(out),
          onSeen_(onSeen) {}

    // Depth first with a stack of its own rather than the call stack, so that no depth of
    // folders can exhaust it.
    Status walk() {
        std::vector<Frame> stack;
        if (auto entered = enter(stack, "", own_.read("")); !entered) return entered;
        std::string childRel;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.work.steps.size()) {
                stack.pop_back();
                continue;
            }
            std::size_t i = frame.next++;
            const Step step = frame.work.steps[i];
            if (step.action == Step::Pass) continue;
            joinPath(childRel, frame.rel, frame.work.listing.name(i));
            switch (step.action) {
                case Step::Keep:
                    out_.Files.add(childRel, step.size, step.exec);
                    break;
                case Step::Enter: {
                    FolderPrefetch::Ticket ticket = std::move(frame.tickets.front());
                    frame.tickets.pop_front();
                    if (frame.posted < frame.subfolders.size()) post(frame, 1);
                    FolderWork work = ahead_.take(ticket, own_);
                    if (auto entered = enter(stack, childRel, std::move(work)); !entered)
                        return entered;
                    break;
                }
                case Step::Fail:
                    return fail(os::fileError("lstat", out_.Files.abs(childRel), step.code));
                case Step::Pass:
                    break;
            }
        }
        return {};
    }

  private:
    // Takes in the folder `rel` as read, and posts its subfolders to be read ahead.
    Status enter(std::vector<Frame>& stack, const std::string& rel, FolderWork work) {
        if (work.failure) return fail(*work.failure);
        for (auto& name : work.skipped) ++out_.Skipped[std::move(name)];
        for (auto& entry : work.leftOut) out_.LeftOut.push_back(std::move(entry));
        for (auto& path : work.nestedIgnores) out_.NestedIgnores.push_back(std::move(path));
        for (auto& file : work.unreadable) out_.Unreadable.push_back(std::move(file));
        // Telling every entry would cost more than the entry itself: only each 256th is told.
        const std::int64_t before = seen_;
        seen_ += static_cast<std::int64_t>(work.listing.size());
        if (onSeen_ && seen_ / kSeenStep != before / kSeenStep)
            onSeen_(seen_ / kSeenStep * kSeenStep);
        Frame& frame = stack.emplace_back();
        frame.rel = rel;
        frame.work = std::move(work);
        for (std::size_t i = 0; i < frame.work.steps.size(); ++i) {
            if (frame.work.steps[i].action == Step::Enter)
                frame.subfolders.push_back(static_cast<std::uint32_t>(i));
        }
        post(frame, kPostedAtOnce);
        return {};
    }

    // Posts up to `most` more of the frame's subfolders to be read ahead.
    void post(Frame& frame, std::size_t most) {
        std::vector<std::string> rels;
        for (; most > 0 && frame.posted < frame.subfolders.size(); --most) {
            joinPath(scratch_, frame.rel,
                     frame.work.listing.name(frame.subfolders[frame.posted++]));
            rels.push_back(scratch_);
        }
        for (auto& ticket : ahead_.post(std::move(rels)))
            frame.tickets.push_back(std::move(ticket));
    }

    static constexpr std::int64_t kSeenStep = 256;

    FolderReader own_;
    FolderPrefetch ahead_;
    ScanResult& out_;
    const SeenEntries& onSeen_;
    std::int64_t seen_ = 0;
    std::string scratch_;
};

}  // namespace

Result<ScanResult> Scan(const std::string& root, const ScanWants& wants) {
    const SeenEntries& onSeen = wants.onSeen;
    const bool recordLeftOut = wants.recordLeftOut;
    const bool checkReadable = wants.checkReadable;
    ScanResult result{FileList(root), {}, {}, readIgnore(root), {}, {}};
    const ignore& patterns = result.Patterns;

    std::error_code ec;
    auto type = std::filesystem::status(utf8Path(root), ec).type();
    if (ec) return fail(os::fileError("lstat", root, ec));
    // Only what lies below the folder is walked; a file in its place has nothing below it.
    if (type != std::filesystem::file_type::directory) return result;

    Walker walker(root, patterns, result, onSeen, {recordLeftOut, checkReadable});
    if (auto walked = walker.walk(); !walked) return fail(walked.error());
    return result;
}

}  // namespace vesk::scan
