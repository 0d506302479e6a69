#include "api/client.hpp"

#include <cerrno>
#include <cstring>

#include "api/http_client.hpp"
#include "api/token_refresh.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/url.hpp"

namespace vesk::api {

namespace {

// A request body: JSON text, or the archive streamed as it is read.
struct Payload {
    std::string_view contentType;
    std::optional<std::string_view> text;
    BodySource* archive = nullptr;
    const SentBytes* onSent = nullptr;
};

struct ErrorObject {
    std::string code;
    std::string message;
};

Status readJson(const json::Value& v, ErrorObject& out) {
    if (auto s = json::field(v, "code", out.code); !s) return s;
    return json::field(v, "message", out.message);
}

APIError apiError(int status, std::string_view body) {
    APIError e{status, "", ""};
    auto v = json::parse(body);
    // The `error` member is looked at where it lies: copying a tree walks it as deep as it nests.
    const json::Value* error = nullptr;
    if (v && v->is_object()) {
        error = json::member(*v, "error");
        if (!json::field(*v, "message", e.Message)) {
            e.Message.clear();
            error = nullptr;
        }
    }
    ErrorObject object;
    std::string text;
    if (error != nullptr && error->is_object() && json::get(*error, object) &&
        !object.message.empty()) {
        e.Code = object.code;
        e.Message = object.message;
    } else if (error != nullptr && error->is_string() && json::get(*error, text) && !text.empty()) {
        e.Message = text;
    }
    e.Message = printable(e.Message);
    return e;
}

// Fills `out` from a success answer: the value of its `data` member when it has one, else the
// whole answer.
Status decodeAnswer(std::string body, const Decoder& out) {
    auto v = json::parse(body);
    // An answer may be tens of megabytes: let it go before the record takes its copies.
    std::string().swap(body);
    if (!v) return fail(v.error());
    const json::Value* value = &*v;
    if (const json::Value* data = json::member(*v, "data")) value = data;
    return out(*value);
}

// The exchange itself: one request, its answer read and judged.
Result<int> doRequest(Context& ctx, const Config& config, std::string_view method,
                      std::string_view path, const Payload& payload, const Decoder& out,
                      std::string_view token) {
    auto url = parseURL(config.API + std::string(path));
    if (!url) return fail(url.error());
    HttpRequest request;
    request.method = method;
    request.url = url->string();
    request.headers.emplace_back("User-Agent", userAgent(ctx));
    if (!ctx.run.command.empty()) {
        request.headers.emplace_back("X-Vesk-Command", ctx.run.command);
        request.headers.emplace_back("X-Vesk-Run", ctx.run.runID);
    }
    request.headers.emplace_back("Accept", "application/json");
    if (!payload.contentType.empty())
        request.headers.emplace_back("Content-Type", payload.contentType);
    if (!token.empty())
        request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
    request.body = payload.text;
    request.archive = payload.archive;
    request.clock = &ctx.clock;
    if (payload.onSent != nullptr) request.onSent = *payload.onSent;

    auto answer = ctx.http.exchange(request);
    if (!answer) {
        std::string text =
            format("could not reach %s: %s", config.API.c_str(), answer.error().text().c_str());
        return fail(Error::wrap(std::move(text), answer.error(), ErrorKind::Unreachable));
    }
    // An answer past the cap was cut there and is used as it stands: the first 32 MiB of a
    // padded record still make a record, and a true fragment fails to decode like any other.
    if (answer->status < 300) {
        if (out && !answer->body.empty()) {
            if (auto s = decodeAnswer(std::move(answer->body), out); !s) {
                std::string text = "unexpected answer from the API: " + s.error().text();
                return fail(Error::wrap(std::move(text), s.error()));
            }
        }
        return answer->status;
    }
    return fail(Error::api(apiError(answer->status, answer->body)));
}

bool unauthorized(const Result<int>& attempt) {
    return !attempt && attempt.error().kind() == ErrorKind::API && attempt.error().status() == 401;
}

Status refreshIfExpiring(Context& ctx, Config& config) {
    if (config.Refresh.empty() || !expiresSoon(config.Access, ctx.clock.now())) return {};
    return refresh(ctx, config);
}

// One attempt with a body already written (or none).
Result<int> sendText(Context& ctx, const Config& config, std::string_view method,
                     std::string_view path, std::optional<std::string_view> text,
                     const Decoder& out, std::string_view token) {
    Payload payload;
    if (text) {
        payload.contentType = "application/json";
        payload.text = text;
    }
    return doRequest(ctx, config, method, path, payload, out, token);
}

// The body is written once, however often it is sent.
Result<int> callText(Context& ctx, Config& config, std::string_view method, std::string_view path,
                     std::optional<std::string_view> text, const Decoder& out) {
    if (auto s = refreshIfExpiring(ctx, config); !s) return fail(s.error());
    auto first = sendText(ctx, config, method, path, text, out, config.Access);
    if (!unauthorized(first) || config.Refresh.empty() || path.starts_with("/auth/")) return first;
    if (auto s = refresh(ctx, config); !s) return fail(s.error());
    return sendText(ctx, config, method, path, text, out, config.Access);
}

Result<int> sendBody(Context& ctx, const Config& config, std::string_view path, BodySource& archive,
                     const Decoder& out, const SentBytes& onSent) {
    return doRequest(ctx, config, "POST", path,
                     Payload{"application/gzip", std::nullopt, &archive, &onSent}, out,
                     config.Access);
}

}  // namespace

Result<int> send(Context& ctx, const Config& config, std::string_view method, std::string_view path,
                 const Body& body, const Decoder& out, std::string_view token) {
    std::optional<std::string> text;
    if (body) text = json::write(*body);
    return sendText(ctx, config, method, path, text, out, token);
}

Result<int> call(Context& ctx, Config& config, std::string_view method, std::string_view path,
                 const Body& body, const Decoder& out) {
    std::optional<std::string> text;
    if (body) text = json::write(*body);
    return callText(ctx, config, method, path, text, out);
}

Result<int> call(Context& ctx, Config& config, std::string_view method, std::string_view path,
                 const JsonText& body, const Decoder& out) {
    return callText(ctx, config, method, path, body.text, out);
}

Result<int> upload(Context& ctx, Config& config, std::string_view path, BodySource& archive,
                   const Decoder& out, const SentBytes& onSent) {
    if (auto s = refreshIfExpiring(ctx, config); !s) return fail(s.error());
    auto first = sendBody(ctx, config, path, archive, out, onSent);
    if (!unauthorized(first) || config.Refresh.empty()) return first;
    if (auto s = refresh(ctx, config); !s) return fail(s.error());
    // Every attempt reads the archive from its first byte: the second carries it whole again.
    return sendBody(ctx, config, path, archive, out, onSent);
}

std::string userAgent(Context& ctx) {
    return format("vesk/%s (%s; %.*s/%.*s)", ctx.run.version.c_str(),
                  ctx.platform.hostName().c_str(), static_cast<int>(osName().size()),
                  osName().data(), static_cast<int>(archName().size()), archName().data());
}

}  // namespace vesk::api
