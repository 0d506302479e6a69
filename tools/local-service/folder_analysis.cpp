/*
 * Guesses what kind of application a folder holds from the texts of a few telling files, and
 * builds the verdict as JSON. analyseFolder takes the first marker it finds, and node or python
 * then fill a shared Verdict with kind, stack, entry and database. The Dockerfile and the example
 * environment file are looked at afterwards, whichever branch won. Order decides the result
 * throughout: earlier markers hide later ones, and the first database noted is kept.
 */
#include "folder_analysis.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vesk::local {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The pointer leads into the caller's map and lives no longer than it. An empty file gives a
// non-null pointer, so it still counts as present.
const std::string* text(const std::map<std::string, std::string>& files, const std::string& name) {
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
}

// The package names of requirements.txt, lower-cased, without versions or extras.
std::vector<std::string> requirements(const std::string& file) {
    std::vector<std::string> names;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::string name;
        // The name ends at the first character outside this set: "Django>=4.2" gives "django" and
        // "psycopg[binary]" gives "psycopg". A "# note" line gives an empty name and is skipped.
        for (char c : line) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
                break;
            name += c;
        }
        if (!name.empty()) names.push_back(lower(name));
    }
    return names;
}

// Compares whole names, case included, so "django" is not found in "django-filter", and
// requirements must lower-case its names first.
bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Settings gather in their own arrays until analyseFolder folds them into the answer, so python
// can add a key before settings adds more. Starting as empty arrays, they are answered as []
// rather than null.
struct Verdict {
    nlohmann::json answer = nlohmann::json::object();
    nlohmann::json needed = nlohmann::json::array();
    nlohmann::json generate = nlohmann::json::array();

    void stack(const std::string& kind, const std::string& slug, const std::string& name,
               const std::string& detail) {
        answer["kind"] = kind;
        answer["stack"] = {{"slug", slug}, {"name", name}, {"detail", detail}};
    }
    // The first call wins. A package.json with both pg and redis reports postgresql, because node
    // asks about pg first.
    void database(const std::string& engine, const std::string& evidence) {
        if (!answer.contains("database"))
            answer["database"] = {{"engine", engine}, {"evidence", evidence}};
    }
};

void node(Verdict& v, const std::string& packageJson) {
    // With exceptions off, broken JSON gives a discarded value. Replacing it with an empty object
    // still lets the folder be answered as kind "node".
    auto pkg = nlohmann::json::parse(packageJson, nullptr, false);
    if (!pkg.is_object()) pkg = nlohmann::json::object();
    // devDependencies is read second, so its version replaces the other when a package stands in
    // both groups.
    std::map<std::string, std::string> deps;
    for (const char* group : {"dependencies", "devDependencies"}) {
        if (!pkg.contains(group) || !pkg[group].is_object()) continue;
        for (const auto& [name, version] : pkg[group].items()) {
            deps[name] = version.is_string() ? version.get<std::string>() : "";
        }
    }
    // The order settles projects with several of these: one that depends on next and express is
    // reported as nextjs.
    if (deps.contains("next")) {
        v.stack("node", "nextjs", "Next.js", "next " + deps["next"]);
    } else if (deps.contains("@nestjs/core")) {
        v.stack("nestjs", "nestjs", "NestJS", "@nestjs/core " + deps["@nestjs/core"]);
    } else if (deps.contains("express")) {
        v.stack("node", "express", "Express", "express " + deps["express"]);
    } else {
        v.answer["kind"] = "node";
    }
    if (pkg.contains("main") && pkg["main"].is_string()) v.answer["entry"] = pkg["main"];
    if (deps.contains("pg")) v.database("postgresql", "pg in package.json");
    if (deps.contains("mysql2") || deps.contains("mysql"))
        v.database("mysql", "mysql in package.json");
    if (deps.contains("mongodb") || deps.contains("mongoose"))
        v.database("mongodb", "mongodb in package.json");
    if (deps.contains("redis") || deps.contains("ioredis"))
        v.database("redis", "redis in package.json");
}

void python(Verdict& v, const std::vector<std::string>& reqs, bool managePy) {
    // manage.py is enough without a django requirement, and it is the evidence named when both are
    // there.
    if (has(reqs, "django") || managePy) {
        v.stack("python", "django", "Django",
                managePy ? "manage.py" : "django in requirements.txt");
        v.answer["entry"] = "manage.py";
        v.generate.push_back({{"key", "SECRET_KEY"}});
    } else if (has(reqs, "fastapi")) {
        v.stack("python", "fastapi", "FastAPI", "fastapi in requirements.txt");
    } else if (has(reqs, "flask")) {
        v.stack("python", "flask", "Flask", "flask in requirements.txt");
    } else {
        v.answer["kind"] = "python";
    }
    for (const char* driver : {"psycopg", "psycopg2", "psycopg2-binary"}) {
        if (has(reqs, driver))
            v.database("postgresql", std::string(driver) + " in requirements.txt");
    }
    if (has(reqs, "mysqlclient") || has(reqs, "pymysql"))
        v.database("mysql", "a MySQL driver in requirements.txt");
    if (has(reqs, "pymongo")) v.database("mongodb", "pymongo in requirements.txt");
    if (has(reqs, "redis")) v.database("redis", "redis in requirements.txt");
}

// A Dockerfile whose last CMD (or ENTRYPOINT) is missing or only waits keeps its container idle.
bool idleDockerfile(const std::string& dockerfile) {
    // Each later instruction replaces the one kept before it, as the last CMD is the one Docker
    // runs. Lower-casing and trimming let an indented "CMD sleep infinity" be recognised.
    std::istringstream in(dockerfile);
    std::string last;
    for (std::string line; std::getline(in, line);) {
        std::string l = lower(line);
        auto start = l.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        l = l.substr(start);
        if (l.starts_with("cmd") || l.starts_with("entrypoint")) last = l;
    }
    return last.empty() || last.find("sleep infinity") != std::string::npos ||
           last.find("tail -f /dev/null") != std::string::npos;
}

// The variables an example environment file names: secrets are generated, the rest asked for.
void settings(Verdict& v, const std::map<std::string, std::string>& files) {
    // The order is a priority: the first of these files that exists is used, even if it names
    // nothing, and the break below leaves the others unread.
    for (const char* name :
         {".env.example", ".env.sample", ".env.template", ".env.dist", "example.env"}) {
        const std::string* file = text(files, name);
        if (file == nullptr) continue;
        std::istringstream in(*file);
        for (std::string line; std::getline(in, line);) {
            auto eq = line.find('=');
            if (eq == std::string::npos || line.starts_with("#")) continue;
            std::string key = line.substr(0, eq);
            // The database address and the port are neither asked for nor generated. Of the rest,
            // "JWT_SECRET=" goes to generate, while "API_HOST=x" goes to needed with the hint
            // "named in .env.example".
            if (key.empty() || key == "DATABASE_URL" || key == "PORT") continue;
            if (key.find("SECRET") != std::string::npos) {
                v.generate.push_back({{"key", key}});
            } else {
                v.needed.push_back({{"key", key}, {"hint", std::string("named in ") + name}});
            }
        }
        break;
    }
}

}  // namespace

std::optional<nlohmann::json> analyseFolder(const std::map<std::string, std::string>& files,
                                            const std::vector<std::string>& paths) {
    Verdict v;
    const std::string* dockerfile = text(files, "Dockerfile");
    // package.json comes before the Python markers, so a folder with both is treated as a Node
    // project.
    if (const std::string* pkg = text(files, "package.json")) {
        node(v, *pkg);
    } else if (const std::string* reqs = text(files, "requirements.txt")) {
        python(v, requirements(*reqs), files.contains("manage.py"));
    } else if (files.contains("manage.py")) {
        // Without a requirements file the list is empty, and the flag alone leads python to
        // Django.
        python(v, {}, true);
    } else if (files.contains("go.mod")) {
        v.answer["kind"] = "go";
    } else if (files.contains("composer.json")) {
        v.answer["kind"] = files.contains("artisan") ? "laravel" : "php";
    } else if (dockerfile != nullptr) {
        // A Dockerfile decides the kind only when no language marker was found, but its idle check
        // below applies to every kind.
        v.answer["kind"] = "docker";
    } else if (files.contains("index.html") || has(paths, "index.html")) {
        // The page may be known by its upload path alone, without its text, so both inputs are
        // searched.
        v.stack("static", "static", "Static site", "index.html");
    } else {
        return std::nullopt;
    }
    if (dockerfile != nullptr && idleDockerfile(*dockerfile)) v.answer["run"] = {{"idle", true}};
    settings(v, files);
    v.answer["settings"] = {{"needed", v.needed}, {"generate", v.generate}};
    return v.answer;
}

}  // namespace vesk::local
