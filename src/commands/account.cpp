/*
 * Signs the user in and out and shows the account. login asks the service for a code, shows it
 * with the checked page address, then lets awaitApproval poll until tokens arrive and saves them
 * in the session. logout and whoami start from the stored session. Failures are returned to the
 * caller, not printed here.
 */
#include "commands/account.hpp"

#include <algorithm>
#include <ostream>

#include "api/client.hpp"
#include "api/config.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/url.hpp"
#include "commands/json_output.hpp"

namespace vesk::commands {

namespace {

using namespace std::chrono_literals;

// What the service sends to begin a sign-in. DeviceCode goes back with each poll, UserCode is
// shown to the user, and URL is used only once approvalPage has accepted it. Both numbers are in
// seconds.
struct StartAnswer {
    std::string DeviceCode;
    std::string UserCode;
    std::string URL;
    int ExpiresIn = 0;
    int Interval = 0;
};

// Stops at the first field that fails, so `out` may be partly filled when an error is returned.
Status readJson(const json::Value& v, StartAnswer& out) {
    if (auto s = json::field(v, "device_code", out.DeviceCode); !s) return s;
    if (auto s = json::field(v, "user_code", out.UserCode); !s) return s;
    if (auto s = json::field(v, "verification_url", out.URL); !s) return s;
    if (auto s = json::field(v, "expires_in", out.ExpiresIn); !s) return s;
    return json::field(v, "interval", out.Interval);
}

struct PollUser {
    std::string Email;
};

Status readJson(const json::Value& v, PollUser& out) {
    return json::field(v, "email", out.Email);
}

struct PollAnswer {
    api::Tokens Tokens;
    PollUser User;
};

Status readJson(const json::Value& v, PollAnswer& out) {
    if (auto s = json::field(v, "tokens", out.Tokens); !s) return s;
    return json::field(v, "user", out.User);
}

struct Identity {
    std::string Email;
    std::string Username;
    std::string Plan;
};

Status readJson(const json::Value& v, Identity& out) {
    if (auto s = json::field(v, "email", out.Email); !s) return s;
    if (auto s = json::field(v, "username", out.Username); !s) return s;
    return json::field(v, "plan", out.Plan);
}

// The session to sign in to. A damaged file is replaced by the sign-in, so it only loses its
// say about the address.
Result<api::Config> sessionForLogin(Context& ctx) {
    auto loaded = api::loadConfig(ctx);
    // Only a damaged file goes on to the fresh session below; other load errors are returned as
    // they are.
    if (loaded || !loaded.error().is(ErrorKind::DamagedSession)) return loaded;
    std::string address = ctx.platform.getenv("VESK_API_URL");
    if (address.empty()) address = api::defaultAPI();
    auto checked = api::checkAPI(address);
    if (!checked) return fail(checked.error());
    api::Config config;
    config.API = *checked;
    return config;
}

// Polls until the code is approved, refused or expired. Passing trouble (no answer, an answer
// that cannot be read, a server error) only means asking again.
Result<PollAnswer> awaitApproval(Context& ctx, const api::Config& config,
                                 const StartAnswer& start) {
    // At least two seconds, so an interval of zero does not make the loop poll without pause.
    std::chrono::milliseconds wait = std::chrono::seconds(std::max(start.Interval, 2));
    auto deadline = ctx.clock.now() + std::chrono::seconds(start.ExpiresIn);
    json::Ordered body = json::Ordered::object();
    body["device_code"] = start.DeviceCode;
    while (true) {
        // Checked before the sleep, so the last poll can fall after the deadline: with an interval
        // of 5 and a lifetime of 12 seconds, polls come at about 5, 10 and 15. A lifetime of zero
        // fails before any poll.
        if (!(ctx.clock.now() < deadline)) {
            return fail("the code expired before it was approved: run vesk login again");
        }
        ctx.clock.sleep(wait);
        // Fresh for each round, so nothing from an earlier answer is taken for part of this one.
        PollAnswer answer;
        auto status = api::send(ctx, config, "POST", "/auth/cli/poll", body, api::into(answer), "");
        if (status) {
            // 202 means the approval is still pending.
            if (*status == 202) continue;
            // Saving a session without its tokens would only look like a sign-in.
            if (answer.Tokens.Access.empty() || answer.Tokens.Refresh.empty()) {
                return fail(
                    "unexpected answer from the API: the sign-in was approved without tokens: run "
                    "vesk login again");
            }
            return answer;
        }
        const Error& e = status.error();
        if (e.kind() != ErrorKind::API) continue;
        if (e.status() == 429) {
            // The longer pause stays for all later rounds: 5 seconds become 10, then 15 after a
            // second 429.
            wait += 5s;
            continue;
        }
        if (e.status() >= 500) continue;
        // What is left is an API error below 500 other than 429, which asking again would not
        // change.
        return fail(e);
    }
}

}  // namespace

Result<std::string> approvalPage(std::string_view address) {
    auto url = parseURL(address);
    if (url && !url->Host.empty() &&
        (url->Scheme == "https" || (url->Scheme == "http" && api::loopback(url->hostname())))) {
        return url->string();
    }
    return fail(format("the API sent an unexpected sign-in page (%s): not opened",
                       quote(printable(address)).c_str()));
}

Status login(Context& ctx, const CommandLine& args) {
    const std::string& api = args.value("--api");
    // Must come before sessionForLogin, which reads this variable when the session file is
    // damaged.
    if (!api.empty()) ctx.platform.setenv("VESK_API_URL", api);
    auto config = sessionForLogin(ctx);
    if (!config) return fail(config.error());

    StartAnswer start;
    if (auto s =
            api::send(ctx, *config, "POST", "/auth/cli/start", std::nullopt, api::into(start), "");
        !s) {
        return fail(s.error());
    }
    // Checked before anything is printed, so a refused page ends the sign-in without showing a
    // code.
    auto page = approvalPage(start.URL);
    if (!page) return fail(page.error());

    std::ostream& out = ctx.io.out;
    out << "\n  Your code:  " << printable(start.UserCode) << "\n\n";
    out << "  Approve it in your browser: " << *page << "\n";
    // When no browser opens, the sign-in still goes on, as the address is already on screen.
    if (ctx.platform.openBrowser(*page)) out << "  (opened in your browser)\n";
    // The user needs the code on screen while the program waits.
    out << "\n  Waiting for the approval…\n" << std::flush;

    auto approved = awaitApproval(ctx, *config, start);
    if (!approved) return fail(approved.error());
    // The session is filled and saved only after approval; a refused or expired code returns
    // before save is reached.
    config->Access = approved->Tokens.Access;
    config->Refresh = approved->Tokens.Refresh;
    config->Email = approved->User.Email;
    if (auto s = api::save(ctx, *config); !s) return s;
    out << "\n  Signed in as " << printable(config->Email) << ".\n";
    return {};
}

// Being signed in to another API counts as success: it prints a note and returns before any
// request or deletion.
Status logout(Context& ctx) {
    auto config = api::loadConfig(ctx);
    if (!config) return fail(config.error());
    // Signing out of this API leaves a sign-in to another one as it is: that session was not
    // made here, and its tokens are not sent here to end it.
    auto elsewhere = api::signedInElsewhere(ctx);
    if (!elsewhere) return fail(elsewhere.error());
    if (!elsewhere->empty()) {
        ctx.io.out << format("You are not signed in to %s; your session for %s stays.\n",
                             config->API.c_str(), printable(*elsewhere).c_str());
        return {};
    }
    // Ending the session at the service is a courtesy: the file goes whatever it answers.
    if (!config->Access.empty()) (void)api::call(ctx, *config, "POST", "/auth/logout");
    // If the session cannot be removed, the error is returned and "Signed out." is not printed.
    if (auto s = api::forget(ctx); !s) return s;
    ctx.io.out << "Signed out.\n";
    return {};
}

Status whoami(Context& ctx, const CommandLine& args) {
    const bool asJson = args.has("--json");
    auto config = api::signedIn(ctx);
    if (!config) return fail(config.error());
    Identity me;
    if (auto s = api::call(ctx, *config, "GET", "/me", std::nullopt, api::into(me)); !s)
        return fail(s.error());
    // The JSON object takes the fields as received; printable is applied only for the text line
    // below.
    if (asJson) {
        json::Ordered o = json::Ordered::object();
        o["email"] = me.Email;
        o["username"] = me.Username;
        o["plan"] = me.Plan;
        o["api"] = config->API;
        printJson(ctx.io.out, o);
        return {};
    }
    ctx.io.out << printable(me.Email) << " (" << printable(me.Username) << ") · "
               << printable(me.Plan) << " plan · " << config->API << "\n";
    return {};
}

}  // namespace vesk::commands
