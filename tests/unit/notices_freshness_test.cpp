/*
 * Checks when a stored version answer is used again and when the service is asked anew, and that
 * the check leaves the shared HTTP client as it found it. The stored answer says "ok" and the
 * service says "blocked", so the error output tells which of them was used.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "service_fixture.hpp"
#include "update/notices.hpp"
#include "update/times.hpp"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

// The notices driven in-process with a clock that stands still, for the exact edges of time.
class NoticesInProcess : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        std::filesystem::create_directories(sandbox.config() / "vesk");
        t.platform.config = sandbox.config();
        t.platform.vars["VESK_API_URL"] = service.api();
        service.edit([](local::State& state) {
            state.version = {{"latest", {{"version", "0.4.0"}}},
                             {"current", {{"status", "blocked"}}}};
        });
    }

    std::filesystem::path stateFile() const { return sandbox.config() / "vesk" / "update.json"; }

    // Writes the state file as if version 0.3.0, the one running in these tests, had asked at the
    // given time.
    void storedAnswerFrom(std::chrono::system_clock::time_point checked) const {
        sandbox.write(stateFile(),
                      R"({"checked_at":")" + update::formatTime(checked) +
                          R"(","checked_by":"0.3.0","info":{"current":{"status":"ok"}}})");
    }

    std::size_t asked() const { return service.requests("GET", "/cli/version").size(); }

    TestContext t;
};

// The limit is inclusive: at exactly 6 hours nothing is asked, and one nanosecond later the
// service is. The test needs a system_clock that counts in nanoseconds, since a time_point does
// not convert implicitly to a coarser one.
TEST_F(NoticesInProcess, StoredAnswerExactlySixHoursOldIsStillUsed) {
    storedAnswerFrom(t.clock.time - 6h);
    update::notices(t.ctx);
    EXPECT_EQ(asked(), 0u);
    EXPECT_EQ(t.err.str(), "");

    storedAnswerFrom(t.clock.time - 6h - 1ns);
    update::notices(t.ctx);
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(t.err.str(),
              "\nvesk 0.3.0 is no longer supported: run vesk update to install vesk 0.4.0.\n");
    EXPECT_EQ(t.out.str(), "");
}

TEST_F(NoticesInProcess, SharedClientTimeoutIsPutBack) {
    t.http.setTimeout(123s);
    update::notices(t.ctx);
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(t.http.timeout(), 123s);

    // The service takes 5 seconds and the client allows 123, yet notices must return within 4, so
    // it has to set a shorter timeout of its own. The state file is removed first to make it ask
    // again, and a failed check must not write a new one.
    service.script("GET", "/cli/version", {200, "{}", 5s, "application/json", {}});
    std::filesystem::remove(stateFile());
    // Real time, because the fake clock stands still.
    auto start = std::chrono::steady_clock::now();
    update::notices(t.ctx);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(t.http.timeout(), 123s);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

}  // namespace
}  // namespace vesk::testing
