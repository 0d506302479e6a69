#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "given.hpp"
#include "process.hpp"
#include "raw_server.hpp"
#include "sandbox.hpp"

// An upload that fails while the folder is still being packed: the pack stops there, and the
// error told is the upload's.
namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 48;
constexpr std::size_t kFileSize = 1 << 20;

std::string part(int i) {
    return "media/part" + std::to_string(100 + i) + ".bin";
}

std::string httpAnswer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

class UploadFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        sandbox.signIn(server.api());
        linkFolder(sandbox.work(), "app_1", "web");
        server.answer("/apps/app_1", httpAnswer("200 OK", R"({"id":"app_1","name":"web"})"));
        // Data that does not compress, a megabyte to a file: packing it all takes a while.
        std::mt19937_64 gen(11);
        std::string noise(kFileSize, '\0');
        for (std::size_t i = 0; i < noise.size(); i += 8) {
            std::uint64_t v = gen();
            std::memcpy(noise.data() + i, &v, 8);
        }
        for (int i = 0; i < kFiles; ++i) {
            std::memcpy(noise.data(), &i, sizeof i);
            sandbox.write(part(i), noise);
        }
        forgetReads();
        (void)sandbox.read(sandbox.work() / part(0));
        if (filesRead() != 1) GTEST_SKIP() << "this file system keeps no access times";
        forgetReads();
    }

    // A file is read from now on when its access time moves: the file system updates it on the
    // first read after a change.
    void forgetReads() const {
        const timespec never[2] = {{0, 0}, {0, UTIME_OMIT}};
        for (int i = 0; i < kFiles; ++i)
            ASSERT_EQ(::utimensat(AT_FDCWD, (sandbox.work() / part(i)).c_str(), never, 0), 0);
    }

    // How many of the files the run read.
    int filesRead() const {
        int n = 0;
        for (int i = 0; i < kFiles; ++i) {
            struct stat st {};
            if (::stat((sandbox.work() / part(i)).c_str(), &st) == 0 && st.st_atim.tv_sec != 0) ++n;
        }
        return n;
    }

    bool tmpIsClean() const {
        for (const auto& entry : fs::directory_iterator(sandbox.tmp())) {
            if (entry.path().filename().string().starts_with("vesk-upload-")) return false;
        }
        return true;
    }

    Sandbox sandbox;
    RawServer server;
};

TEST_F(UploadFailure, StopsThePackAndTellsTheUploadsError) {
    struct Case {
        const char* name;
        RawServer::Upload how;
        std::string error;  // the whole line, or its start when it ends in ": "
    };
    const Case cases[] = {
        {"413 at once",
         {.bytes =
              httpAnswer("413 Payload Too Large",
                         R"({"error":{"code":"too_large","message":"the upload is too large"}})")},
         "vesk: the upload is too large\n"},
        {"500 at once",
         {0, false, httpAnswer("500 Internal Server Error", "<html>oops</html>")},
         "vesk: the API answered HTTP 500\n"},
        {"closed at once",
         {0, false, std::nullopt},
         "vesk: could not reach " + server.api() + ": "},
        {"closed after 8 MiB",
         {8 << 20, false, std::nullopt},
         "vesk: could not reach " + server.api() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetReads();
        server.upload("/apps/app_1/source", c.how);

        auto r = runPiped(sandbox.launch({"deploy", "--yes"}, server.api()));

        EXPECT_EQ(r.status, 1) << r.err;
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
            EXPECT_EQ(r.err.find("archive"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("packing"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, c.error);
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The summary, and no word of an upload that never had its size.
        EXPECT_TRUE(r.out.starts_with("\nReady to upload 48 files (48.0 MB) to web.")) << r.out;
        EXPECT_EQ(r.out.find("Uploading"), std::string::npos) << r.out;
        // Stopped within a few blocks of the failure: most of the folder was never read.
        EXPECT_LE(filesRead(), kFiles / 2);
        EXPECT_TRUE(tmpIsClean());
    }
}

}  // namespace
}  // namespace vesk::testing
