#include "api/token_refresh.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "api/client.hpp"

namespace vesk::api {

namespace {

using namespace std::chrono_literals;

constexpr auto kMargin = 60s;

struct Claims {
    std::int64_t Exp = 0;
};

Status readJson(const json::Value& v, Claims& out) {
    return json::field(v, "exp", out.Exp);
}

struct RefreshAnswer {
    Tokens tokens;
};

Status readJson(const json::Value& v, RefreshAnswer& out) {
    return json::field(v, "tokens", out.tokens);
}

constexpr std::array<int, 256> kAlphabet = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (std::size_t i = 0; i < letters.size(); ++i)
        table[static_cast<unsigned char>(letters[i])] = static_cast<int>(i);
    return table;
}();

// Whether the session file, as loaded now, still holds a sign-in to the record's API: another run
// may have signed in elsewhere since, and that session's tokens are not this API's to use (loaded
// for this API, a sign-in elsewhere shows no tokens).
bool sameSession(const Result<Config>& file, const Config& config) {
    return file && sameAPI(file->API, config.API) &&
           (!file->Access.empty() || !file->Refresh.empty());
}

// Takes the pair another run saved, keeping this run's address and e-mail.
void adopt(Config& config, const Config& file) {
    config.Access = file.Access;
    config.Refresh = file.Refresh;
}

}  // namespace

std::optional<std::string> decodeBase64URL(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t digits = 0;
    for (char c : text) {
        // Line breaks are skipped, as decoders of this alphabet usually do.
        if (c == '\r' || c == '\n') continue;
        int v = kAlphabet[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        ++digits;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    if (digits % 4 == 1) return std::nullopt;
    return out;
}

bool expiresSoon(std::string_view token, std::chrono::system_clock::time_point now) {
    std::size_t first = token.find('.');
    if (first == std::string_view::npos) return false;
    std::size_t second = token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return false;
    auto payload = decodeBase64URL(token.substr(first + 1, second - first - 1));
    if (!payload) return false;
    Claims claims;
    auto v = json::parse(*payload);
    if (!v || !v->is_object() || !json::get(*v, claims)) return false;
    if (claims.Exp == 0) return false;
    // Whole seconds on both sides would round; compare in milliseconds, minding the range.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (claims.Exp >= limit) return false;
    if (claims.Exp <= -limit) return true;
    auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return claims.Exp * 1000 - nowMs < std::chrono::milliseconds(kMargin).count();
}

Status refresh(Context& ctx, Config& config) {
    // The service accepts each refresh token once, so first see whether another run has
    // already renewed the session and left a fresh pair in the file.
    if (auto file = loadConfig(ctx); sameSession(file, config) && !file->Refresh.empty() &&
                                     file->Refresh != config.Refresh &&
                                     !expiresSoon(file->Access, ctx.clock.now())) {
        adopt(config, *file);
        return {};
    }
    // The file that will hold the new pair is made before the token is spent: once the answer
    // is in, only writing it, flushing it and one rename remain.
    std::optional<PreparedSave> prepared;
    if (auto made = prepareSave(ctx); made) {
        prepared.emplace(std::move(*made));
    } else {
        return fail(made.error());
    }
    json::Ordered body = json::Ordered::object();
    body["refresh_token"] = config.Refresh;
    RefreshAnswer answer;
    auto sent = send(ctx, config, "POST", "/auth/refresh", body, into(answer), "");
    if (sent) {
        auto hold = ctx.platform.holdSignals();
        // A pair with a part missing would sign the user out on the next request: keep the
        // session that still works.
        if (answer.tokens.Access.empty() || answer.tokens.Refresh.empty()) {
            return fail("unexpected answer from the API: the session renewal brought no tokens");
        }
        config.Access = answer.tokens.Access;
        config.Refresh = answer.tokens.Refresh;
        return prepared->commit(config);
    }
    prepared.reset();
    int status = sent.error().status();
    if (status == 409) {
        // Another run spent the same token a moment ago; give it time to save what it got.
        ctx.clock.sleep(500ms);
        auto file = loadConfig(ctx);
        if (sameSession(file, config) && file->Refresh != config.Refresh && !file->Access.empty()) {
            adopt(config, *file);
            return {};
        }
        return fail(
            "your session was refreshed elsewhere at the same moment: run the command again");
    }
    if (status == 401) {
        // The service refused the token this run sent. The file goes only while it still holds
        // that token: a pair saved since, by another run or taken up from a save that was cut
        // short, is the session now; and a sign-in made elsewhere meanwhile has not ended.
        auto file = loadConfig(ctx);
        if (sameSession(file, config) && file->Refresh != config.Refresh && !file->Access.empty()) {
            adopt(config, *file);
            return {};
        }
        if (!file || sameSession(file, config)) (void)forget(ctx);
        return fail(
            "your session ended (signed out, or ended in Settings → Sessions): run vesk login "
            "again");
    }
    return fail(sent.error());
}

}  // namespace vesk::api
