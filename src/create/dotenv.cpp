#include "create/dotenv.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <regex>
#include <string_view>

#include "api/client.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "base/read_file.hpp"
#include "base/unicode.hpp"
#include "create/prompts.hpp"

namespace vesk::create {

namespace {

const std::regex& variableName() {
    static const std::regex pattern("^[A-Za-z_][A-Za-z0-9_]*$");
    return pattern;
}

std::string upper(std::string_view ascii) {
    std::string out(ascii);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        return value.substr(1, value.size() - 2);
    }
    if (auto note = value.find(" #"); note != std::string_view::npos) {
        return trimSpace(value.substr(0, note));
    }
    return value;
}

}  // namespace

Result<Variables> readDotenv(const std::filesystem::path& path) {
    // Not through a link, and never a pipe or device: those would stall the setup.
    auto text = readWholeFile(path, std::numeric_limits<std::size_t>::max());
    if (!text) return std::unexpected(text.error());

    Variables vars;
    std::string_view rest(*text);
    for (;;) {
        auto end = rest.find('\n');
        std::string_view line = trimSpace(rest.substr(0, end));
        if (line.starts_with("export ")) line = trimSpace(line.substr(7));
        auto eq = line.find('=');
        if (eq != std::string_view::npos && !line.starts_with('#')) {
            std::string name(trimSpace(line.substr(0, eq)));
            std::string_view value = trimSpace(line.substr(eq + 1));
            if (std::regex_match(name, variableName())) vars[upper(name)] = unquote(value);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return vars;
}

Status askEnv(Context& ctx, api::Config& config, const std::filesystem::path& root,
              const Analysis& analysis, const commands::App& app) {
    Variables set;
    if (auto file = readDotenv(root / ".env"); file && !file->empty()) {
        ctx.io.out << format(
            "\nThis folder has a .env file with %zu variable(s). It is not uploaded with your "
            "code.\n",
            file->size());
        if (yes(ctx, "Add its variables to the project?", false)) {
            set = std::move(*file);
        } else if (!interactive(ctx)) {
            ctx.io.out << "Not added (--yes): add them with vesk env set KEY, or run vesk deploy "
                          "in a terminal.\n";
        }
    }

    for (const auto& needed : analysis.Settings.Needed) {
        if (set.contains(needed.Key) || !interactive(ctx)) continue;
        std::string value;
        {
            // These are secrets (keys, passwords): keep them off the screen.
            auto quiet = ctx.platform.echoOff();
            value = ask(ctx,
                        format("%s (%s; Enter to skip)", printable(needed.Key).c_str(),
                               printable(needed.Hint).c_str()),
                        "");
        }
        if (!value.empty()) set[needed.Key] = std::move(value);
    }

    if (set.empty()) return {};
    json::Ordered body = json::Ordered::object();
    body["set"] = json::object(set);
    auto sent = api::call(ctx, config, "PATCH", "/apps/" + pathSegment(app.ID) + "/env", body);
    if (!sent) {
        return fail(
            Error::wrap(format("the variables were not saved: %s (set them with vesk env set)",
                               sent.error().text().c_str()),
                        sent.error()));
    }
    ctx.io.out << format("Saved %zu variable(s).\n", set.size());
    return {};
}

}  // namespace vesk::create
