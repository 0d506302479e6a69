#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "archive_reader.hpp"
#include "projects_fixture.hpp"

// The stand-in service reads an upload while it arrives, on a thread of its own: whatever the
// body, the answer must come once the body is in, never hang, and the record must hold the body
// as sent.
namespace vesk::testing {
namespace {

class LocalServiceUpload : public ProjectsTest {
  protected:
    void SetUp() override {
        ProjectsTest::SetUp();
        given.project({.id = "app_1", .name = "shop"});
    }

    // A real upload of the work folder: several MiB of random bytes and a few small files, so
    // the body spans many of the service's pieces.
    std::string archive() {
        std::mt19937 random(7);
        std::string big(3 * 1024 * 1024 + 123, '\0');
        for (char& c : big) c = static_cast<char>(random());
        sandbox.write("assets/big.bin", big);
        sandbox.write("index.html", "<h1>hi</h1>\n");
        sandbox.write("package.json", "{}\n");
        scan::FileList files(sandbox.work().string());
        files.add("assets/big.bin", static_cast<std::int64_t>(big.size()), false);
        files.add("index.html", 12, false);
        files.add("package.json", 3, false);
        auto packed = packAndRead(files);
        EXPECT_TRUE(packed) << packed.error().text();
        return packed.bytes;
    }

    httplib::Result post(const std::string& body, bool chunked) {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(60, 0);
        const httplib::Headers auth = {{"Authorization", "Bearer test-access"}};
        const std::string path = "/api/v1/apps/app_1/source?message=m";
        if (!chunked) return client.Post(path, auth, body, "application/gzip");
        // Odd-sized writes, as a client streaming from a file might make them.
        return client.Post(
            path, auth,
            [&body, at = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                std::size_t n = std::min<std::size_t>(body.size() - at, 100000 + at % 777);
                if (n > 0) sink.write(body.data() + at, n);
                at += n;
                if (at == body.size()) sink.done();
                return true;
            },
            "application/gzip");
    }
};

TEST_F(LocalServiceUpload, AnUploadIsReadWholeWithOrWithoutALength) {
    const std::string body = archive();
    for (bool chunked : {false, true}) {
        auto res = post(body, chunked);
        ASSERT_TRUE(res) << chunked;
        EXPECT_EQ(res->status, 201) << res->body;
        EXPECT_EQ(nlohmann::json::parse(res->body)["data"]["files"], 3) << chunked;
    }
    auto sent = service.requests("POST", "/apps/app_1/source");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, body);
    EXPECT_EQ(sent[1].body, body);
}

TEST_F(LocalServiceUpload, ABadBodyIsRefusedOnceItIsIn) {
    const std::string good = archive();
    struct Case {
        const char* what;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"no gzip at all, far longer than what is read ahead", std::string(24 << 20, 'x')},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        for (bool chunked : {false, true}) {
            auto res = post(c.body, chunked);
            ASSERT_TRUE(res) << c.what;
            EXPECT_EQ(res->status, 400) << c.what << " " << res->body;
            EXPECT_EQ(nlohmann::json::parse(res->body)["error"]["code"], "bad_archive") << c.what;
        }
    }
    EXPECT_TRUE(service.edit([](local::State& state) { return state.deployments.empty(); }));
}

}  // namespace
}  // namespace vesk::testing
