#include "create/analysis.hpp"

#include <map>
#include <system_error>

#include "api/client.hpp"
#include "base/platform.hpp"
#include "base/read_file.hpp"

namespace vesk::create {

Status readJson(const json::Value& v, Analysis::Framework& out) {
    if (auto s = json::field(v, "slug", out.Slug); !s) return s;
    if (auto s = json::field(v, "name", out.Name); !s) return s;
    return json::field(v, "detail", out.Detail);
}

Status readJson(const json::Value& v, Analysis::DatabaseUse& out) {
    if (auto s = json::field(v, "engine", out.Engine); !s) return s;
    return json::field(v, "evidence", out.Evidence);
}

Status readJson(const json::Value& v, Analysis::NeededSetting& out) {
    if (auto s = json::field(v, "key", out.Key); !s) return s;
    return json::field(v, "hint", out.Hint);
}

Status readJson(const json::Value& v, Analysis::GeneratedSetting& out) {
    return json::field(v, "key", out.Key);
}

Status readJson(const json::Value& v, Analysis::SettingLists& out) {
    if (auto s = json::field(v, "needed", out.Needed); !s) return s;
    return json::field(v, "generate", out.Generate);
}

Status readJson(const json::Value& v, Analysis::RunPart& out) {
    return json::field(v, "idle", out.Idle);
}

Status readJson(const json::Value& v, Analysis& out) {
    if (auto s = json::field(v, "root_dir", out.RootDir); !s) return s;
    if (auto s = json::field(v, "kind", out.Kind); !s) return s;
    if (auto s = json::field(v, "stack", out.Stack); !s) return s;
    if (auto s = json::field(v, "entry", out.Entry); !s) return s;
    if (auto s = json::field(v, "database", out.Database); !s) return s;
    if (auto s = json::field(v, "settings", out.Settings); !s) return s;
    return json::field(v, "run", out.Run);
}

namespace {

// The whole text of a regular file of at most the limit; none when it is larger or cannot be
// read. A pipe or a device under a telling name cannot stall the run, and a link is not
// followed: what lies outside the folder is not sent.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    auto text = readWholeFile(path, static_cast<std::size_t>(kDetectFileLimit));
    if (!text) return std::nullopt;
    return std::move(*text);
}

bool inTable(std::string_view rel) {
    for (std::string_view name : detectFiles) {
        if (name == rel) return true;
    }
    return false;
}

bool topLevelPython(std::string_view rel) {
    return rel.find('/') == std::string_view::npos && rel.ends_with(".py");
}

}  // namespace

std::string detectRequest(const std::filesystem::path& root, const scan::FileList& files) {
    std::map<std::string, std::string> texts;
    int python = 0;
    for (const scan::File f : files) {
        if (!inTable(f.Rel)) {
            if (!topLevelPython(f.Rel) || python >= kDetectPythonFiles) continue;
            // A chosen Python file counts even when it is then skipped.
            ++python;
        }
        if (f.Size > kDetectFileLimit) continue;
        if (auto text = readSmallFile(utf8Path(files.abs(f.Rel))))
            texts[std::string(f.Rel)] = std::move(*text);
    }

    // Telling files the upload leaves out are still worth sending, but a private environment
    // file never is.
    for (std::string_view name : detectFiles) {
        std::string key(name);
        if (texts.contains(key) || name.starts_with(".env")) continue;
        auto path = root / utf8Path(key).make_preferred();
        if (auto text = readSmallFile(path)) texts[key] = std::move(*text);
    }

    // Written member by member in key order: a million paths as one JSON array would cost
    // several times the text they make.
    std::string body = "{\"files\":" + json::write(json::object(texts)) + ",\"paths\":[";
    bool first = true;
    for (const scan::File f : files) {
        if (!first) body += ',';
        body += json::write(json::Ordered(std::string(f.Rel)));
        first = false;
    }
    body += "]}";
    return body;
}

Result<Analysis> detect(Context& ctx, api::Config& config, const std::filesystem::path& root,
                        const scan::FileList& files) {
    Analysis analysis;
    auto sent = api::call(ctx, config, "POST", "/git/detect",
                          api::JsonText{detectRequest(root, files)}, api::into(analysis));
    if (!sent) return std::unexpected(sent.error());
    return analysis;
}

}  // namespace vesk::create
