#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What the stand-in service remembers while it runs.
namespace vesk::local {

using Clock = std::chrono::steady_clock;

struct Account {
    std::string email = "dev@example.com";
    std::string username = "dev";
    std::string plan = "hobby";
};

struct DeviceCode {
    std::string deviceCode;
    std::string userCode;
    bool approved = false;
    Clock::time_point expires;
};

struct RefreshToken {
    bool used = false;
    Clock::time_point usedAt;
    std::string session;  // the sign-in it belongs to
};

// The records give every field an initializer, so that a test names only the fields it needs.
struct AppRecord {
    std::string id = {};
    std::string name = {};
    std::string subdomain = {};
    std::string kind = {};
    std::string stack = {};
    std::string gitRepo = {};
    std::string gitBranch = {};
    std::string runtimeState = {};  // empty until the first deployment is live
    std::string liveCommit = {};
    std::map<std::string, std::string> env = {};
    std::string databaseId = {};
    std::vector<std::string> runtimeLog = {};
};

struct DeploymentRecord {
    std::string id = {};
    std::string appId = {};
    std::string state = "QUEUED";
    std::string commit = {};
    std::string commitMessage = {};
    std::string userMessage = {};
    std::string reason = {};
    std::string createdAt = {};
    std::optional<int> queueAhead = {};
    std::vector<std::string> lines = {};    // the build log so far
    std::vector<std::string> plan = {};     // the lines still to come, one or more per poll
    std::vector<std::string> entries = {};  // what the uploaded archive held
    std::string finalState = "READY";
    // How many planned lines each log poll reveals; 0 reveals them all at once.
    std::size_t linesPerPoll = 3;
};

struct DatabaseRecord {
    std::string id = {};
    std::string name = {};
    std::string type = {};
    std::string version = {};
    std::string status = "running";
};

struct State {
    Account account;
    std::map<std::string, DeviceCode> devices;  // by device code
    std::map<std::string, std::string> access;  // access token -> account e-mail
    std::map<std::string, RefreshToken> refresh;
    std::map<std::string, std::string> sessions;  // access token -> the sign-in it belongs to
    std::vector<AppRecord> apps;
    std::vector<DeploymentRecord> deployments;
    std::vector<DatabaseRecord> databases;
    // The answer of GET /cli/version; while empty, the asking version is the latest and fine.
    nlohmann::json version = nlohmann::json::object();
    // Release files served at /releases/NAME, by name.
    std::map<std::string, std::string> releases;
    // Builds waiting ahead of each new upload, and how fast build logs grow (0: all at once).
    int buildQueue = 0;
    std::size_t linesPerPoll = 0;
    std::uint64_t nextId = 1;

    std::string newId(const std::string& prefix) { return prefix + std::to_string(nextId++); }
    AppRecord* app(const std::string& id);
    DeploymentRecord* deployment(const std::string& id);
    DatabaseRecord* database(const std::string& id);
};

}  // namespace vesk::local
