#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

#include "api/client.hpp"
#include "fakes.hpp"
#include "raw_server.hpp"

// The time limits of an upload sent while its archive is still being made: waiting for the
// archive is not the exchange's time; a connection that takes nothing is.
namespace vesk::api {
namespace {

using namespace std::chrono_literals;
using testing::RawServer;

const std::string kOk =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
    "Content-Length: 2\r\nConnection: close\r\n\r\n{}";

// The program's time as a test moves it: by steps, or by a leap at every reading once told to.
class SteppedClock final : public Clock {
  public:
    std::chrono::system_clock::time_point now() override {
        std::lock_guard lock(mutex_);
        time_ += leap_;
        ++reads_;
        read_.notify_all();
        return time_;
    }
    void sleep(std::chrono::milliseconds d) override { advance(d); }
    void advance(std::chrono::milliseconds d) {
        std::lock_guard lock(mutex_);
        time_ += d;
    }
    void leapAtEachReading(std::chrono::milliseconds d) {
        std::lock_guard lock(mutex_);
        leap_ = d;
    }
    // Waits until the time has been read `n` more times.
    bool waitReadings(int n) {
        std::unique_lock lock(mutex_);
        const long long until = reads_ + n;
        return read_.wait_for(lock, 2min, [&] { return reads_ >= until; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable read_;
    std::chrono::system_clock::time_point time_{std::chrono::seconds(1'800'000'000)};
    std::chrono::milliseconds leap_{0};
    long long reads_ = 0;
};

// An archive the test makes as it goes: reads wait for bytes not made yet, as the upload waits
// for the pack. `endless` has bytes ready at every read and never ends.
class MadeBody final : public BodySource {
  public:
    bool endless = false;

    Result<std::size_t> readAt(std::int64_t offset, void* buffer, std::size_t n) override {
        std::unique_lock lock(mutex_);
        if (!endless) {
            waitingAt_ = offset;
            changed_.notify_all();
            changed_.wait(lock, [&] { return offset < made_ || ended_; });
            waitingAt_ = -1;
            if (offset >= made_) return std::size_t{0};
            n = std::min<std::size_t>(n, static_cast<std::size_t>(made_ - offset));
        }
        std::memset(buffer, 'x', n);
        return n;
    }
    bool abandoned() const override { return false; }
    bool complete() const override {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    void make(std::int64_t more, bool last = false) {
        {
            std::lock_guard lock(mutex_);
            made_ += more;
            ended_ = last;
        }
        changed_.notify_all();
    }
    // Waits until the upload has taken everything made and waits for more.
    bool waitForReader() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 2min, [&] { return waitingAt_ >= made_; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t made_ = 0;
    bool ended_ = false;
    std::int64_t waitingAt_ = -1;
};

class UploadTime : public ::testing::Test {
  protected:
    // The upload, on a thread of its own as deploy runs it.
    std::future<Result<int>> startUpload(const RawServer& service, MadeBody& archive) {
        config.API = service.api();
        config.Access = "test-access";
        return std::async(std::launch::async, [this, &archive] {
            return upload(ctx, config, "/apps/app_1/source", archive, nullptr);
        });
    }

    testing::TestContext t;
    SteppedClock clock;
    Context ctx{t.ctx.io, t.platform, t.http, clock, t.run};
    Config config;
};

TEST_F(UploadTime, AConnectionThatTakesNothingOfWhatIsReadyForAMinuteEndsTheUpload) {
    RawServer peer;
    peer.upload("/apps/app_1/source", {256 << 10, true, std::nullopt});
    MadeBody body;
    body.endless = true;
    // Long enough for the stall to be the one to end it.
    t.http.setTimeout(20s);
    auto sent = startUpload(peer, body);
    ASSERT_TRUE(peer.waitHeld());
    // From now on a minute passes between any two looks at the time.
    clock.leapAtEachReading(61s);
    auto r = sent.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "could not reach " + peer.api() + ": the service took none of the upload for 60 s");
    EXPECT_GE(peer.bodyTaken(), std::size_t(256) << 10);
}

TEST_F(UploadTime, TheTimeOutCountsFromTheMomentTheArchiveIsWholeNotFromTheStart) {
    struct Case {
        const char* name;
        std::chrono::milliseconds afterWhole;
        bool timesOut;
    };
    const Case cases[] = {
        {"answered 299 s after the archive was whole", 299s, false},
        {"no answer 300 s after the archive was whole", 300s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer service;
        service.upload("/apps/app_1/source", {std::string::npos, true, kOk});
        MadeBody archive;
        auto sent = startUpload(service, archive);
        archive.make(1 << 20);
        ASSERT_TRUE(archive.waitForReader());
        // Ten minutes of packing while everything made so far is sent: neither a stall nor
        // time counted against the exchange.
        clock.advance(10min);
        archive.make(1 << 20, true);
        ASSERT_TRUE(service.waitHeld());
        clock.advance(c.afterWhole);
        if (c.timesOut) {
            auto r = sent.get();
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text(),
                      "could not reach " + service.api() +
                          ": the upload took more than 300 s after its last byte was ready");
        } else {
            // Answered only once the upload has looked at the time since.
            ASSERT_TRUE(clock.waitReadings(2));
            service.release();
            auto r = sent.get();
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(*r, 200);
        }
        EXPECT_GE(service.bodyTaken(), std::size_t(2) << 20);
    }
}

}  // namespace
}  // namespace vesk::api
