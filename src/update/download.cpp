/*
 * Fetches an https address into a new file while hashing the same bytes, and hands the file over
 * only if the digest agrees. download() follows redirects itself, one curl transfer per hop under
 * a shared deadline, and curl passes body bytes to Sink::take, which opens the file at the first
 * bytes of a 200 answer. The callback can only tell curl to abort, so Sink keeps the reason and
 * download() reads it after the loop. Until the final return Sink owns the file, so an early
 * return removes it through DownloadFile's destructor.
 */
#include "update/download.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "api/client.hpp"
#include "api/trust_store.hpp"
#include "base/format.hpp"
#include "base/platform.hpp"
#include "base/unicode.hpp"
#include "base/url.hpp"
#include "update/admin_hint.hpp"
#include "update/download_file.hpp"
#include "update/sha256.hpp"

namespace vesk::update {

namespace {

using namespace std::chrono_literals;

// Requests in one chain of redirects: the first and at most five redirects.
constexpr int kMaxRequests = 6;

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Whether the address parses and its scheme, in any letter case, is https.
bool https(std::string_view address) {
    auto url = parseURL(address);
    return url && url->Scheme == "https";
}

// Where the body of the one answer that counts goes: the file and the digest at once.
struct Sink {
    Context& ctx;
    CURL* curl;
    const std::filesystem::path& folder;
    Sha256& digest;
    // Ctrl-C, a kill or a closed terminal during the download takes the half-made file along.
    // Declared before the file, so that it is still on guard while the file is removed.
    std::unique_ptr<Platform::Guard> removal;
    std::optional<DownloadFile> file;
    std::optional<Error> error;  // the file could not be made or written
    std::uint64_t taken = 0;
    bool capped = false;

    // Runs at the first bytes of a 200 answer, or after the transfer when the body was empty. Both
    // permission errors lead to the administrator hint; other failures give the system's message.
    Status open() {
        auto made = DownloadFile::create(folder, kDownloadPrefix);
        if (!made) {
            const std::error_code& code = made.error();
            if (code == std::errc::permission_denied ||
                code == std::errc::operation_not_permitted) {
                return fail(format("vesk cannot write to %s: %s", pathText(folder).c_str(),
                                   std::string(adminHint()).c_str()));
            }
            return fail("cannot create a file in " + pathText(folder) + ": " + code.message());
        }
        file.emplace(std::move(*made));
        // An unnamed file has no path yet, so there is nothing to remove on a signal.
        if (!file->path().empty()) removal = ctx.platform.removeOnSignal(file->path());
        return {};
    }

    // curl's write callback: any return other than `n` aborts the transfer with a write error. The
    // 0 returned here therefore means one of three things, told apart later by the status, `error`
    // and `capped`.
    static std::size_t take(char* data, std::size_t size, std::size_t count, void* user) {
        auto* sink = static_cast<Sink*>(user);
        std::size_t n = size * count;
        if (!sink->file) {
            long status = 0;
            curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
            // Only a 200 answer's body is kept; the others are not read.
            if (status != 200) return 0;
            if (auto s = sink->open(); !s) {
                sink->error = s.error();
                return 0;
            }
        }
        // `taken` never passes kMaxDownload, so this cannot wrap. With 200 bytes of room and 1000
        // arriving, 200 are written and hashed, then `capped` stops the transfer.
        std::size_t room = static_cast<std::size_t>(kMaxDownload - sink->taken);
        std::size_t kept = std::min(n, room);
        if (auto s = sink->file->write(data, kept); !s) {
            sink->error = s.error();
            return 0;
        }
        sink->digest.update(data, kept);
        sink->taken += kept;
        if (kept < n) {
            sink->capped = true;
            return 0;
        }
        return n;
    }
};

// Two digits a byte, high half first: 0x3c gives "3c", 0x05 gives "05".
std::string hex(const unsigned char* bytes, unsigned size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// Other 3xx answers, such as 304, end the loop and are reported by their number.
bool redirection(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The text is built before `cause` is moved from, as it reads from it.
Error downloadError(Error cause) {
    std::string text = "could not download vesk: " + cause.text();
    return Error::wrap(std::move(text), std::move(cause));
}

}  // namespace

Result<DownloadFile> download(Context& ctx, std::string_view address, std::string_view digest,
                              const std::filesystem::path& folder) {
    if (!https(address)) return fail("the download address is not https: refusing it");

    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
    Sha256 md;
    if (!handle || !md.ready()) {
        return fail("cannot start the download");
    }
    CURL* curl = handle.get();

    // The release host needs nothing but who asks: no token, no other header of ours.
    std::unique_ptr<curl_slist, SlistCleanup> headers(curl_slist_append(nullptr, "Accept:"));
    std::string agent = api::userAgent(ctx);
    auto [caFile, caDir] = api::trustStore(ctx.platform);
    char errorText[CURL_ERROR_SIZE] = {};
    Sink sink{ctx, curl, folder, md, nullptr, std::nullopt, std::nullopt};

    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // "Accept:" with nothing after the colon makes curl leave out its default header of that name.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // curl must not follow redirects, so that the loop can check each target and count the
    // requests.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Sink::take);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    if (!caDir.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, caDir.c_str());

    auto deadline = ctx.clock.now() + kDownloadTimeout;
    std::string url(address);
    long status = 0;
    CURLcode code = CURLE_OK;
    for (int requests = 1;; ++requests) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ctx.clock.now());
        // Each hop gets only what is left: after 3 seconds of redirects, 597000 ms. Zero must not
        // reach curl, where it means no time limit.
        if (left <= 0ms) return fail(downloadError(Error("the download took too long")));
        errorText[0] = '\0';
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        code = curl_easy_perform(curl);
        status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* next = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
        // `code` is not consulted here: a redirect with a body ends in a write error, because
        // take() refuses it, and is still followed.
        if (status == 0 || !redirection(status) || next == nullptr) break;
        // A redirect answering the sixth request is refused, so five are followed at most.
        if (!https(next) || requests >= kMaxRequests) {
            return fail(downloadError(Error("the download redirected somewhere unsafe")));
        }
        url = next;
    }

    auto transferError = [&] {
        return Error(errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    };
    // The order matters: a refused body or a failed file also leaves a write error in `code`, so
    // the status and the sink's own error are reported first. A capped body passes on to the
    // digest check.
    if (status == 0) return fail(downloadError(transferError()));
    if (status != 200) return fail(format("could not download vesk: HTTP %ld", status));
    if (sink.error) return fail(*sink.error);
    if (code != CURLE_OK && !sink.capped) return fail(downloadError(transferError()));
    // An empty body never reached the sink.
    if (!sink.file) {
        if (auto s = sink.open(); !s) return fail(s.error());
    }
    DownloadFile& file = *sink.file;
    if (auto s = file.sync(); !s) return fail(s.error());

    auto sum = md.finish();
    // An empty digest is a mismatch, and letter case is ignored, so a digest published in capitals
    // is accepted.
    if (digest.empty() || !equalFold(hex(sum.data(), sum.size()), digest)) {
        return fail("the download does not match its published SHA-256: nothing was installed");
    }
    // The move leaves Sink's object without a descriptor and marked as kept, so its destructor
    // does not delete the returned file.
    return std::move(file);
}

}  // namespace vesk::update
