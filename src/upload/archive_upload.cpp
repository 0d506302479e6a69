/*
 * Starts the exchange in the constructor, keeps its outcome for `waitFor`, and ends it in the
 * destructor.
 */
#include "upload/archive_upload.hpp"

namespace vesk::upload {

// `thread_` is declared last, so the mutex, condition and result it uses exist before the lambda
// can run.
ArchiveUpload::ArchiveUpload(pace::ArchiveFeed& feed, Send send)
    : feed_(feed), archive_(feed), thread_([this, send = std::move(send)] {
          auto result = send(archive_);
          if (result) {
              feed_.readerDone();
          } else {
              feed_.readerFailed(result.error());
          }
          {
              std::lock_guard lock(mutex_);
              result_ = std::move(result);
          }
          ended_.notify_all();
      }) {}

ArchiveUpload::~ArchiveUpload() {
    feed_.abandon(Error("the archive was not finished"));
    thread_.join();
}

std::optional<Result<int>> ArchiveUpload::waitFor(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    // The predicate catches a result stored before this wait began, whose notification has already
    // passed.
    ended_.wait_for(lock, most, [&] { return result_.has_value(); });
    return result_;
}

}  // namespace vesk::upload
