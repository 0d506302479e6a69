#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/config.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "scan/file_list.hpp"

// What the service makes of a folder before it becomes a project. The program reads no project
// file itself: it sends a bounded set of telling files and every path, and takes the verdict.
namespace vesk::create {

// The service's verdict on a folder. Every part may be missing, which leaves it empty.
struct Analysis {
    struct Framework {
        std::string Slug;
        std::string Name;
        std::string Detail;
    };
    struct DatabaseUse {
        std::string Engine;
        std::string Evidence;
    };
    struct NeededSetting {
        std::string Key;
        std::string Hint;
    };
    struct GeneratedSetting {
        std::string Key;
    };
    struct SettingLists {
        std::vector<NeededSetting> Needed;
        std::vector<GeneratedSetting> Generate;
    };
    struct RunPart {
        bool Idle = false;
    };

    std::string RootDir;
    std::string Kind;
    Framework Stack;
    std::string Entry;
    std::optional<DatabaseUse> Database;
    SettingLists Settings;
    std::optional<RunPart> Run;
};

Status readJson(const json::Value& v, Analysis::Framework& out);
Status readJson(const json::Value& v, Analysis::DatabaseUse& out);
Status readJson(const json::Value& v, Analysis::NeededSetting& out);
Status readJson(const json::Value& v, Analysis::GeneratedSetting& out);
Status readJson(const json::Value& v, Analysis::SettingLists& out);
Status readJson(const json::Value& v, Analysis::RunPart& out);
Status readJson(const json::Value& v, Analysis& out);

// The files whose text the service is given whenever the folder has them, in this order.
inline constexpr std::array<std::string_view, 28> detectFiles{
    "package.json",
    "composer.json",
    "artisan",
    "requirements.txt",
    "pyproject.toml",
    "Pipfile",
    "go.mod",
    "Gemfile",
    "Dockerfile",
    ".dockerignore",
    "prisma/schema.prisma",
    "index.html",
    "Procfile",
    ".gitignore",
    ".env.example",
    ".env.sample",
    ".env.template",
    ".env.dist",
    "example.env",
    "compose.yaml",
    "compose.yml",
    "docker-compose.yaml",
    "docker-compose.yml",
    ".streamlit/config.toml",
    "next.config.js",
    "next.config.mjs",
    "next.config.ts",
    "manage.py",
};

// The largest file whose text is sent.
inline constexpr std::int64_t kDetectFileLimit = 256 * 1024;
// How many Python files from the top of the folder are sent besides the table's files.
inline constexpr int kDetectPythonFiles = 20;

// The analysis request's body as JSON text: {"files": {name: text}, "paths": [every upload path]}.
std::string detectRequest(const std::filesystem::path& root, const scan::FileList& files);

// Asks the service what the folder at `root` holds; `files` is the upload list in scan order.
// A failed request comes back unchanged, so the caller can tell the statuses apart.
Result<Analysis> detect(Context& ctx, api::Config& config, const std::filesystem::path& root,
                        const scan::FileList& files);

}  // namespace vesk::create
