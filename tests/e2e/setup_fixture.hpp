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
        std::filesystem::create_directories(folder);
        return l;
    }

    // A project of that name that the service already has.
    void takeName(const std::string& name) {
        std::lock_guard lock(service.mutex());
        local::AppRecord app;
        app.id = "app_taken";
        app.name = name;
        app.subdomain = name + ".apps.orvandi.local";
        service.state().apps.push_back(app);
    }

    void addDatabase(const std::string& id, const std::string& name, const std::string& type,
                     const std::string& version) {
        std::lock_guard lock(service.mutex());
        service.state().databases.push_back({id, name, type, version, "running"});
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
        return v.is_string() && std::regex_match(v.get<std::string>(), hex64);
    }
};

}  // namespace vesk::testing
