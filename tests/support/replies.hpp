#pragma once

#include <string>

#include "service.hpp"

namespace vesk::testing {

// A scripted answer with this status and JSON body.
inline local::Reply answer(int status, std::string body) {
    local::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

}  // namespace vesk::testing
