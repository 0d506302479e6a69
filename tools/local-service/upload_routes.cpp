#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include <httplib.h>

#include "routes.hpp"

namespace vesk::local {

namespace {

struct ArchiveReader {
    void operator()(archive* a) const { archive_read_free(a); }
};

struct Unpacked {
    std::vector<std::string> entries;
    std::string error;  // empty when the archive was good
};

// Pieces of the body on their way from the thread reading the socket to the one unpacking them:
// a few at a time, so that the service holds little of a large upload.
class PieceQueue {
  public:
    void push(std::string piece) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pieces_.size() < kMaxPieces || abandoned_; });
        if (abandoned_) return;
        pieces_.push_back(std::move(piece));
        changed_.notify_all();
    }
    // No more pieces will come.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // The unpacking stopped early: what comes from now on is dropped.
    void abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        pieces_.clear();
        changed_.notify_all();
    }
    // The next piece; empty once the body has ended.
    std::string pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pieces_.empty() || closed_; });
        if (pieces_.empty()) return {};
        std::string piece = std::move(pieces_.front());
        pieces_.pop_front();
        changed_.notify_all();
        return piece;
    }

  private:
    static constexpr std::size_t kMaxPieces = 8;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    bool closed_ = false;
    bool abandoned_ = false;
};

// Hands libarchive the body's pieces as they come; the last one stays alive until the next read.
struct PieceCursor {
    PieceQueue* queue;
    std::string current;
};

la_ssize_t readPiece(archive*, void* data, const void** buffer) {
    auto* cursor = static_cast<PieceCursor*>(data);
    cursor->current = cursor->queue->pop();
    *buffer = cursor->current.data();
    return static_cast<la_ssize_t>(cursor->current.size());
}

// Reads the upload the way the build servers do: a gzip-compressed tar of regular files.
Unpacked unpack(PieceQueue& queue) {
    Unpacked result;
    std::unique_ptr<archive, ArchiveReader> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    PieceCursor cursor{&queue, {}};
    if (archive_read_open(reader.get(), &cursor, nullptr, readPiece, nullptr) != ARCHIVE_OK) {
        result.error = std::string("the upload is not a gzip-compressed tar archive: ") +
                       archive_error_string(reader.get());
        return result;
    }
    if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
        result.error = "the upload is not gzip-compressed";
        return result;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // A name this process's locale cannot show is only a warning: the entry keeps the bytes
        // the archive holds, which is what the build servers use.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            result.error = std::string("the upload is not a valid tar archive: ") +
                           archive_error_string(reader.get());
            return result;
        }
        if (archive_entry_filetype(entry) != AE_IFREG) {
            result.error = std::string("the upload holds something that is not a file: ") +
                           archive_entry_pathname(entry);
            return result;
        }
        result.entries.emplace_back(archive_entry_pathname(entry));
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
            result.error =
                std::string("the upload is cut short: ") + archive_error_string(reader.get());
            return result;
        }
    }
    if (result.entries.empty()) result.error = "the upload holds no files";
    return result;
}

bool has(const std::vector<std::string>& entries, const std::string& name) {
    return std::find(entries.begin(), entries.end(), name) != entries.end();
}

std::string stackOf(const std::vector<std::string>& entries) {
    if (has(entries, "package.json")) return "Node.js";
    if (has(entries, "requirements.txt") || has(entries, "pyproject.toml")) return "Python";
    if (has(entries, "go.mod")) return "Go";
    if (has(entries, "Dockerfile")) return "Dockerfile";
    return "Static site";
}

// The log a build of these files writes, and how it ends.
void planBuild(DeploymentRecord& d, const std::vector<std::string>& entries) {
    d.plan.push_back("Received " + std::to_string(entries.size()) + " files.");
    std::size_t shown = std::min<std::size_t>(entries.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) d.plan.push_back("  " + entries[i]);
    if (entries.size() > shown)
        d.plan.push_back("  … and " + std::to_string(entries.size() - shown) + " more");
    d.plan.push_back("Detected: " + stackOf(entries));
    d.plan.push_back("Installing dependencies…");
    d.plan.push_back("Building…");
    if (has(entries, "FAIL_BUILD")) {
        d.plan.push_back("Build failed: the build script exited with status 1");
        d.finalState = "FAILED";
        d.userMessage =
            "The build failed: FAIL_BUILD asks for it. Remove that file and deploy again.";
        d.reason = "build_failed";
        return;
    }
    if (has(entries, "CANCEL_BUILD")) {
        d.plan.push_back("Build cancelled.");
        d.finalState = "CANCELLED";
        return;
    }
    d.plan.push_back("Starting the app…");
    d.plan.push_back("Live.");
    d.finalState = "READY";
}

// Unpacks the upload on a thread of its own while it arrives, then answers as the build servers do.
class SourceUpload : public UploadSink {
  public:
    explicit SourceUpload(Service& service, bool unpacking = true)
        : service_(service), worker_([this, unpacking] {
              if (unpacking) unpacked_ = unpack(queue_);
              // Whatever is left of the body is read and dropped.
              queue_.abandon();
          }) {}

    ~SourceUpload() override {
        queue_.close();
        queue_.abandon();
        if (worker_.joinable()) worker_.join();
    }

    void take(std::string_view data) override {
        while (!data.empty()) {
            if (piece_.empty()) piece_.reserve(kPiece);
            std::size_t n = std::min(data.size(), kPiece - piece_.size());
            piece_.append(data.substr(0, n));
            data.remove_prefix(n);
            if (piece_.size() == kPiece) queue_.push(std::exchange(piece_, {}));
        }
    }

    void answer(const httplib::Request& req, httplib::Response& res) override {
        if (!piece_.empty()) queue_.push(std::exchange(piece_, {}));
        queue_.close();
        worker_.join();
        respond(req, unpacked_, res);
    }

  protected:
    void respond(const httplib::Request& req, const Unpacked& unpacked, httplib::Response& res);

  private:
    static constexpr std::size_t kPiece = 1u << 20;

    Service& service_;
    PieceQueue queue_;
    std::string piece_;
    Unpacked unpacked_;
    std::thread worker_;
};

// With --discard-uploads the body was dropped as it came: nothing to unpack.
class DiscardedUpload : public SourceUpload {
  public:
    using SourceUpload::SourceUpload;
    void take(std::string_view) override {}
    void answer(const httplib::Request& req, httplib::Response& res) override {
        respond(req, Unpacked{{"discarded"}, ""}, res);
    }
};

void SourceUpload::respond(const httplib::Request& req, const Unpacked& unpacked,
                           httplib::Response& res) {
    if (!requireSignIn(service_, req, res)) return;
    State& state = service_.state();
    AppRecord* app = state.app(req.matches[1]);
    if (app == nullptr) return sendError(res, 404, "not_found", "no such project");
    if (req.get_header_value("Content-Type") != "application/gzip") {
        return sendError(res, 415, "unsupported_media_type", "send the source as application/gzip");
    }
    if (!unpacked.error.empty()) return sendError(res, 400, "bad_archive", unpacked.error);

    DeploymentRecord d;
    d.id = state.newId("dep_");
    d.appId = app->id;
    d.commitMessage = req.has_param("message") ? req.get_param_value("message") : "";
    d.createdAt = "2026-01-01T00:00:00Z";
    d.entries = unpacked.entries;
    int building = 0;
    for (const auto& other : state.deployments) {
        if (other.state == "QUEUED" || other.state == "BUILDING") ++building;
    }
    if (state.buildQueue > 0 || building > 0) d.queueAhead = std::max(state.buildQueue, building);
    d.linesPerPoll = state.linesPerPoll;
    planBuild(d, unpacked.entries);
    state.deployments.push_back(d);
    sendJson(
        res, 201,
        {{"data",
          {{"deployment", {{"id", d.id}, {"state", d.state}, {"commit_message", d.commitMessage}}},
           {"files", unpacked.entries.size()}}}});
}

}  // namespace

void installUploadRoutes(Service& service) {
    service.handleUpload(R"(/apps/([^/]+)/source)",
                         [&service](const httplib::Request&) -> std::unique_ptr<UploadSink> {
                             if (service.options().discardUploads)
                                 return std::make_unique<DiscardedUpload>(service, false);
                             return std::make_unique<SourceUpload>(service);
                         });
}

}  // namespace vesk::local
