/*
 * Shared base for the setup tests: signs in before each test, builds the launch of the setup
 * probe, and offers helpers to read recorded JSON bodies and recognise generated secrets.
 */
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "replies.hpp"
#include "service_fixture.hpp"
#include "test_paths.hpp"

namespace vesk::testing {

// The new-project setup run by the setup probe in a folder below the sandbox's work folder.
class SetupTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        signIn();
    }

    Launch probe(const std::filesystem::path& folder, std::string input = "") const {
        Launch l = launch({});
        l.program = kSetupProbe;
        l.cwd = folder;
        l.input = std::move(input);
        // The process starts in this folder, so it must exist before the launch. Files already
        // written there are kept.
        std::filesystem::create_directories(folder);
        return l;
    }

    std::vector<nlohmann::json> bodies(const std::string& method, const std::string& path) const {
        std::vector<nlohmann::json> out;
        for (const auto& r : service.requests(method, path))
            out.push_back(nlohmann::json::parse(r.body));
        return out;
    }

    static local::Reply htmlReply(int status, std::string body) {
        local::Reply r = answer(status, std::move(body));
        r.contentType = "text/html";
        return r;
    }

    static bool isSecret(const nlohmann::json& v) {
        static const std::regex hex64("^[0-9a-f]{64}$");
        // The type is checked first because get<std::string>() throws on a null or a number.
        return v.is_string() && std::regex_match(v.get<std::string>(), hex64);
    }
};

}  // namespace vesk::testing
