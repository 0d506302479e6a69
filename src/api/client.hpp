#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/config.hpp"
#include "api/http_client.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"

// Every exchange with the service. Answers may come wrapped in a `data` member; answers of
// status 300 or above become errors of kind API that carry the APIError (see Error::status()).
namespace vesk::api {

// A request body, written with the program's JSON rules.
using Body = std::optional<json::Ordered>;
// A request body already written as JSON text, for a body too large to be held twice.
struct JsonText {
    std::string text;
};
// Reads a success answer's value into the caller's record.
using Decoder = std::function<Status(const json::Value&)>;

template <class T>
Decoder into(T& out) {
    return [&out](const json::Value& v) { return json::get(v, out); };
}

// The request that commands use: the session's token, renewed before it expires and once after
// a 401. Returns the answer's status.
Result<int> call(Context& ctx, Config& config, std::string_view method, std::string_view path,
                 const Body& body = std::nullopt, const Decoder& out = nullptr);
Result<int> call(Context& ctx, Config& config, std::string_view method, std::string_view path,
                 const JsonText& body, const Decoder& out = nullptr);

// One attempt with the given token (which may be empty), without any renewal.
Result<int> send(Context& ctx, const Config& config, std::string_view method, std::string_view path,
                 const Body& body, const Decoder& out, std::string_view token);

// Posts a gzip-compressed tar archive, streamed from `archive`'s first byte (each attempt reads
// it whole); `onSent` hears how much of it has gone out so far.
Result<int> upload(Context& ctx, Config& config, std::string_view path, BodySource& archive,
                   const Decoder& out, const SentBytes& onSent = {});

// "vesk/VERSION (HOST; OS/ARCH)"
std::string userAgent(Context& ctx);

}  // namespace vesk::api
