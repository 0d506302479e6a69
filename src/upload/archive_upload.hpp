#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "api/http_client.hpp"
#include "base/error.hpp"
#include "pace/archive_feed.hpp"

namespace vesk::upload {

// The archive's upload, on a thread of its own from the moment packing starts, so that the first
// blocks are on their way while the last files are packed; the archive reaches the request as a
// body read back from the feed as it grows.
//
// Threads: the constructor, `waitFor` and the destructor run on the deploy's (main) thread; the
// upload thread runs `send` once and then tells the feed how the exchange ended (`readerDone`, or
// `readerFailed`, which stops the pack at its next block). `mutex_` guards `result_` alone; no
// call is made while it is held.
// Stopping: the destructor abandons the feed (nothing if the archive was finished), which ends an
// exchange still waiting for archive, and joins the thread: the upload never outlives the feed.
class ArchiveUpload {
  public:
    // `send` sends the archive as the request's body and answers with the exchange's result.
    using Send = std::function<Result<int>(api::BodySource& archive)>;

    ArchiveUpload(pace::ArchiveFeed& feed, Send send);
    ~ArchiveUpload();
    ArchiveUpload(const ArchiveUpload&) = delete;
    ArchiveUpload& operator=(const ArchiveUpload&) = delete;

    // Waits for the exchange to end, at most `most`; its result once it has.
    std::optional<Result<int>> waitFor(std::chrono::milliseconds most);

  private:
    // The archive as the request's body: read from its first byte at every attempt, waiting for
    // bytes the pack has not written yet.
    class Body final : public api::BodySource {
      public:
        explicit Body(pace::ArchiveFeed& feed) : feed_(feed) {}
        Result<std::size_t> readAt(std::int64_t offset, void* buffer, std::size_t n) override {
            return feed_.readAt(offset, buffer, n);
        }
        bool abandoned() const override { return feed_.failed(); }
        bool complete() const override { return feed_.complete(); }
        void heldAhead(std::int64_t bytes) override { feed_.heldAhead(bytes); }

      private:
        pace::ArchiveFeed& feed_;
    };

    pace::ArchiveFeed& feed_;
    Body archive_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<Result<int>> result_;
    std::thread thread_;
};

}  // namespace vesk::upload
