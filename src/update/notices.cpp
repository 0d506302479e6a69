/*
 * Prints the update and announcement lines that are due to the error stream, asking the version
 * service only when the stored answer no longer serves. The run loads the state, refreshes it if
 * fresh refuses it, lets dueNotices choose the lines and mark them as shown, then prints them and
 * writes the state back. Those marks live only in the state passed by reference, so the write must
 * come last. A failure to load the configuration or get an answer ends the run with nothing
 * printed or written.
 */
#include "update/notices.hpp"

#include <fstream>
#include <sstream>

#include "api/config.hpp"
#include "api/http_client.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/read_file.hpp"
#include "update/package_install.hpp"

namespace vesk::update {

namespace {

using namespace std::chrono_literals;

constexpr auto kFreshFor = 6h;
constexpr auto kOutdatedEvery = 24h;
constexpr auto kCheckTimeout = 3s;

std::string_view label(std::string_view level) {
    if (level == "warning") return "Warning";
    if (level == "critical") return "Important";
    return "Notice";
}

// The update state is a few hundred bytes; a larger file, a pipe or a folder there counts as no
// state, and never stalls the run.
bool readFile(const std::filesystem::path& path, std::string& out) {
    auto text = readWholeFile(path, 1 << 20, ReadFile::Links::Follow);
    if (!text) return false;
    out = std::move(*text);
    return true;
}

}  // namespace

bool fresh(const updateState& state, std::string_view version,
           std::chrono::system_clock::time_point now) {
    // The limit is inclusive: an answer exactly 6 hours old still counts. One fetched by another
    // program version does not, because Current describes the version sent with the query, so a
    // newly installed vesk asks again at once.
    return state.Info && state.CheckedAt && now - *state.CheckedAt <= kFreshFor &&
           state.CheckedBy == version;
}

std::vector<std::string> dueNotices(updateState& state, std::string_view version,
                                    std::chrono::system_clock::time_point now,
                                    std::string_view advice) {
    std::vector<std::string> lines;
    if (!state.Info) return lines;
    const versionInfo& info = *state.Info;
    std::string latest = info.Latest ? printable(info.Latest->Version) : "";
    std::string running(version);

    const std::string& status = info.Current.Status;
    if (status == "outdated") {
        // Strictly more than 24 hours must have passed: a line shown at 10:00 is not due at 10:00
        // the next day, only after it. With no NotifiedAt it is due at once.
        if (!state.NotifiedAt || now - *state.NotifiedAt > kOutdatedEvery) {
            lines.push_back(format("vesk %s is out (you have %s): %.*s.", latest.c_str(),
                                   running.c_str(), static_cast<int>(advice.size()),
                                   advice.data()));
            state.NotifiedAt = now;
        }
    } else if (status == "deprecated") {
        // Unlike the outdated line, this one and the blocked one have no time limit and leave
        // NotifiedAt alone, so they return on each run.
        lines.push_back(format(
            "vesk %s is deprecated and will stop working: %.*s to install vesk %s.",
            running.c_str(), static_cast<int>(advice.size()), advice.data(), latest.c_str()));
    } else if (status == "blocked") {
        lines.push_back(format("vesk %s is no longer supported: %.*s to install vesk %s.",
                               running.c_str(), static_cast<int>(advice.size()), advice.data(),
                               latest.c_str()));
    }
    if (status == "blocked" || status == "deprecated") {
        if (std::string message = printable(info.Current.Message); !message.empty()) {
            lines.push_back(std::move(message));
        }
    }

    // A critical announcement is repeated even when its ID was seen; the others wait for a
    // different ID. Only the last ID is kept, so after A and then B, A would be shown again.
    if (const auto& notice = info.Announcement;
        notice && (notice->Level == "critical" || notice->ID != state.SeenNotice)) {
        std::string line = std::string(label(notice->Level)) + ": " + printable(notice->Message);
        if (!notice->Link.empty()) line += " " + printable(notice->Link);
        lines.push_back(std::move(line));
        state.SeenNotice = notice->ID;
    }
    return lines;
}

void notices(Context& ctx) {
    if (!ctx.platform.getenv("VESK_NO_UPDATE_CHECK").empty()) return;

    std::filesystem::path path = statePath(ctx);
    updateState state;
    if (std::string text; !path.empty() && readFile(path, text)) state = decodeState(text);

    if (!fresh(state, ctx.run.version, ctx.clock.now())) {
        auto config = api::loadConfig(ctx);
        if (!config) return;
        // The check must never hold a finished command up for long.
        auto previous = ctx.http.timeout();
        ctx.http.setTimeout(kCheckTimeout);
        auto info = askVersion(ctx, *config);
        // Put back before the result is looked at, so that a failed query does not leave the short
        // timeout on the client in ctx.
        ctx.http.setTimeout(previous);
        if (!info) return;
        // Only the answer and its two stamps change; NotifiedAt and SeenNotice carry over, or each
        // refresh would repeat notices already shown.
        state.Info = std::move(*info);
        state.CheckedAt = ctx.clock.now();
        state.CheckedBy = ctx.run.version;
    }

    // Only a notice that points at the update looks for the package that installed vesk.
    const std::string status = state.Info ? state.Info->Current.Status : std::string();
    const bool pointsAtUpdate =
        status == "outdated" || status == "deprecated" || status == "blocked";
    // For any other status dueNotices does not read the advice, so the constant merely fills the
    // argument.
    const std::string advice = pointsAtUpdate ? updateAdvice(ctx) : std::string(kSelfUpdate);
    auto lines = dueNotices(state, ctx.run.version, ctx.clock.now(), advice);
    if (!lines.empty()) {
        ctx.io.err << '\n';
        for (const auto& line : lines) ctx.io.err << line << '\n';
        ctx.io.err.flush();
    }

    // A failed write is ignored, which costs no more than a repeated query or notice on a later
    // run.
    if (!path.empty()) (void)writeState(path, encodeState(state));
}

}  // namespace vesk::update
