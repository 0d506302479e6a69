/*
 * Decides whether a failed poll is worth repeating and how long to wait first. The caller reports
 * each failure to after() and each success to answered(); failures_ counts the current run of
 * failures and since_ holds when it began. Nothing here sleeps: the caller waits for the time
 * returned.
 */
#include "commands/poll_retry.hpp"

#include <algorithm>

#include "base/format.hpp"

namespace vesk::commands {
namespace {

using namespace std::chrono_literals;

constexpr auto kGiveUpAfter = 1min;
constexpr auto kFirstWait = 1s;
constexpr auto kLongestWait = 3s;

// What went wrong in a few words: the connection's own trouble, or the gateway's answer.
std::string reason(const Error& failure) {
    // Walks down the causes to an Unreachable error and takes the text beneath it; if there is
    // none, the failure's own text serves.
    for (const Error* e = &failure; e != nullptr; e = e->cause()) {
        if (e->kind() == ErrorKind::Unreachable && e->cause() != nullptr) return e->cause()->text();
    }
    return failure.text();
}

}  // namespace

bool passing(const Error& failure) {
    if (failure.is(ErrorKind::Unreachable)) return true;
    const int status = failure.status();
    return status == 502 || status == 503 || status == 504;
}

PollRetry::PollRetry(Clock& clock, std::string api, std::string goesOn)
    : clock_(clock), api_(std::move(api)), goesOn_(std::move(goesOn)) {}

Result<std::chrono::milliseconds> PollRetry::after(const Error& failure) {
    if (!passing(failure)) return fail(failure);
    const auto now = clock_.now();
    // since_ has a meaning only while failures_ is above 0, so the first failure of a run sets it
    // and cannot itself give up.
    if (failures_ == 0) {
        since_ = now;
    } else if (now - since_ >= kGiveUpAfter) {
        return fail(Error::wrap(format("could not reach %s for a minute (%s): %s", api_.c_str(),
                                       reason(failure).c_str(), goesOn_.c_str()),
                                failure));
    }
    ++failures_;
    return std::min<std::chrono::milliseconds>(kFirstWait * failures_, kLongestWait);
}

}  // namespace vesk::commands
