/*
 * Serves sign-in for a terminal client, using device codes, token pairs and sessions held in the
 * service's State. The terminal starts a sign-in and polls with its device code, while a person
 * approves the matching user code on a browser page. The first poll after approval trades the
 * device code for an access token and a refresh token under a new session id. Refreshing uses up
 * one refresh token and issues another pair in the same session, and logout removes the tokens
 * tied to that session.
 */
#include <random>

#include <httplib.h>

#include "routes.hpp"
#include "tokens.hpp"

namespace vesk::local {

namespace {

using namespace std::chrono_literals;

constexpr auto kCodeLifetime = 600s;
// Only told to the terminal in the start reply; the poll handler answers at whatever pace it is
// asked.
constexpr int kPollInterval = 2;
constexpr auto kAccessLifetime = 15min;
// A refresh token used twice within this time is taken for two runs racing, not for theft.
constexpr auto kRaceWindow = 5s;

// Writes two hex digits per byte, high half first, so a byte of 0xA7 becomes "a7" and
// randomHex(20) gives 40 characters.
std::string randomHex(std::size_t bytes) {
    static std::random_device device;
    constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        auto b = static_cast<unsigned>(device()) & 0xFF;
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

std::string userCode() {
    static std::random_device device;
    constexpr char letters[] = "BCDFGHJKLMNPQRSTVWXZ";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == 4) out += '-';
        // The array has 20 letters plus a closing NUL, so one is taken off its size to keep the
        // NUL from being picked. The result has the form XXXX-XXXX.
        out += letters[device() % (sizeof letters - 1)];
    }
    return out;
}

// Access tokens look like the service's: header.payload.signature, the payload naming `exp`.
std::string issueAccess(State& state, const std::string& session) {
    auto exp = std::chrono::duration_cast<std::chrono::seconds>(
                   (std::chrono::system_clock::now() + kAccessLifetime).time_since_epoch())
                   .count();
    // The random jti keeps two tokens of one session apart even when they are issued within the
    // same second and share an exp.
    nlohmann::json payload = {{"exp", exp}, {"sid", session}, {"jti", randomHex(8)}};
    // The last part is random and not computed from the other two, so what ties a token to an
    // account and session is its entry in the two maps below.
    std::string token = base64url(R"({"alg":"HS256","typ":"JWT"})") + "." +
                        base64url(payload.dump()) + "." + base64url(randomHex(16));
    state.access[token] = state.account.email;
    state.sessions[token] = session;
    return token;
}

// Both tokens carry the same session id, which is how logout later finds them together. The
// refresh token starts out unused, with no time of use.
nlohmann::json issuePair(State& state, const std::string& session) {
    std::string refresh = "r_" + randomHex(24);
    state.refresh[refresh] = RefreshToken{false, {}, session};
    return {{"access_token", issueAccess(state, session)}, {"refresh_token", refresh}};
}

std::string bearer(const httplib::Request& req) {
    std::string auth = req.get_header_value("Authorization");
    // The scheme must match exactly, capital and space included; the 7 skipped characters are the
    // length of "Bearer ".
    return auth.starts_with("Bearer ") ? auth.substr(7) : "";
}

// Escapes both kinds of quote as well as the angle brackets, so the result fits inside an
// attribute value and in plain page text. Each input character is handled once, so the ampersands
// it adds are not escaped again.
std::string html(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The body goes into the page as it is, so callers must pass any request text through html first.
void sendPage(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(
        "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Sign in to vesk</title></head>"
        "<body>\n" +
            body + "\n</body></html>\n",
        "text/html; charset=utf-8");
}

// Devices are keyed by device code, so finding one by user code means scanning them all. Expired
// entries are passed over but left in place. The pointer leads into the map and holds only while
// that entry stays there, so callers keep the mutex locked while they use it.
DeviceCode* byUserCode(State& state, const std::string& code) {
    for (auto& [key, device] : state.devices) {
        if (device.userCode == code && device.expires > Clock::now()) return &device;
    }
    return nullptr;
}

void installDeviceSignIn(Service& service) {
    service.handle(
        "POST", "/auth/cli/start", [&service](const httplib::Request&, httplib::Response& res) {
            // With autoApprove set, the code starts out approved and the first poll gets tokens
            // without anyone opening the page.
            DeviceCode device{randomHex(20), userCode(), service.options().autoApprove,
                              Clock::now() + kCodeLifetime};
            service.state().devices[device.deviceCode] = device;
            sendJson(res, 200,
                     {{"data",
                       {{"device_code", device.deviceCode},
                        {"user_code", device.userCode},
                        {"verification_url", service.root() + "/approve?code=" + device.userCode},
                        {"expires_in", std::chrono::seconds(kCodeLifetime).count()},
                        {"interval", kPollInterval}}}});
        });

    service.handle(
        "POST", "/auth/cli/poll", [&service](const httplib::Request& req, httplib::Response& res) {
            State& state = service.state();
            nlohmann::json body = bodyJson(req);
            std::string code =
                body.is_object() && body.value("device_code", nlohmann::json()).is_string()
                    ? body["device_code"].get<std::string>()
                    : "";
            auto it = state.devices.find(code);
            if (it == state.devices.end()) {
                return sendError(res, 400, "invalid_code",
                                 "this sign-in code is not known: run vesk login again");
            }
            // A code counts as expired at the exact moment of its expiry, matching the strict
            // comparison in byUserCode. The entry is dropped here, so the first late poll gets 410
            // and the next one 400.
            if (it->second.expires <= Clock::now()) {
                state.devices.erase(it);
                return sendError(res, 410, "expired_code", "this sign-in code has expired");
            }
            if (!it->second.approved)
                return sendJson(res, 202, {{"data", {{"status", "pending"}}}});
            // Removing the entry before issuing tokens makes a device code good for one sign-in;
            // polling again with it gets 400.
            state.devices.erase(it);
            std::string session = "s" + randomHex(6);
            sendJson(res, 200,
                     {{"data",
                       {{"tokens", issuePair(state, session)},
                        {"user", {{"email", state.account.email}}}}}});
        });
}

// The page a person opens in the browser to let the waiting terminal in.
void installApprovalPage(Service& service) {
    // Showing the page changes nothing; only the POST from its form approves the code, so merely
    // opening the link does not let the terminal in.
    service.handleRoot(
        "GET", "/approve", [&service](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(service.mutex());
            std::string code = req.get_param_value("code");
            if (byUserCode(service.state(), code) == nullptr) {
                return sendPage(res, 404, "<p>This sign-in code is not known or has expired.</p>");
            }
            sendPage(
                res, 200,
                "<h1>Sign in to vesk</h1>\n<p>Check that your terminal shows the code <strong>" +
                    html(code) +
                    "</strong>.</p>\n<form method=\"post\" action=\"/approve\"><input "
                    "type=\"hidden\" name=\"code\" "
                    "value=\"" +
                    html(code) + "\"><button type=\"submit\">Approve</button></form>");
        });
    service.handleRoot(
        "POST", "/approve", [&service](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(service.mutex());
            DeviceCode* device = byUserCode(service.state(), req.get_param_value("code"));
            if (device == nullptr)
                return sendPage(res, 404, "<p>This sign-in code is not known or has expired.</p>");
            // The next poll with the matching device code sees this flag and hands out the tokens.
            // Approving again before that poll just sets it once more.
            device->approved = true;
            sendPage(res, 200,
                     "<p>Approved. You can close this tab and go back to your terminal.</p>");
        });
}

void installSession(Service& service) {
    service.handle(
        "POST", "/auth/refresh", [&service](const httplib::Request& req, httplib::Response& res) {
            State& state = service.state();
            nlohmann::json body = bodyJson(req);
            std::string token =
                body.is_object() && body.value("refresh_token", nlohmann::json()).is_string()
                    ? body["refresh_token"].get<std::string>()
                    : "";
            auto it = state.refresh.find(token);
            if (it == state.refresh.end())
                return sendError(res, 401, "session_ended", "your session has ended");
            RefreshToken& refresh = it->second;
            // Used tokens stay in the map so that a repeat can be told from an unknown token. For
            // a token used at second 0, a repeat at second 3 gets 409, and one at second 5 or
            // later gets 401.
            if (refresh.used) {
                if (Clock::now() - refresh.usedAt < kRaceWindow) {
                    return sendError(res, 409, "refresh_race",
                                     "this refresh token was used a moment ago");
                }
                return sendError(res, 401, "session_ended", "your session has ended");
            }
            refresh.used = true;
            refresh.usedAt = Clock::now();
            sendJson(res, 200, {{"data", {{"tokens", issuePair(state, refresh.session)}}}});
        });

    service.handle(
        "POST", "/auth/logout", [&service](const httplib::Request& req, httplib::Response& res) {
            if (!requireSignIn(service, req, res)) return;
            State& state = service.state();
            std::string session =
                state.sessions.contains(bearer(req)) ? state.sessions[bearer(req)] : "";
            // This must run before the sessions are erased: access entries hold only an email, so
            // the session of each is looked up through state.sessions.
            std::erase_if(state.access, [&](const auto& entry) {
                auto s = state.sessions.find(entry.first);
                return (s == state.sessions.end() ? "" : s->second) == session;
            });
            std::erase_if(state.sessions,
                          [&](const auto& entry) { return entry.second == session; });
            // Refresh tokens store their own session id, so this needs no lookup. Used ones go
            // too.
            std::erase_if(state.refresh,
                          [&](const auto& entry) { return entry.second.session == session; });
            res.status = 204;
        });

    service.handle("GET", "/me", [&service](const httplib::Request& req, httplib::Response& res) {
        if (!requireSignIn(service, req, res)) return;
        const Account& account = service.state().account;
        sendJson(
            res, 200,
            {{"data",
              {{"email", account.email}, {"username", account.username}, {"plan", account.plan}}}});
    });
}

}  // namespace

// The handlers capture the service by reference, so it must outlive every request they answer.
void installAuthRoutes(Service& service) {
    installDeviceSignIn(service);
    installApprovalPage(service);
    installSession(service);
}

}  // namespace vesk::local
