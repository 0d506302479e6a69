#include "api/config.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/format.hpp"
#include "base/held_file.hpp"
#include "base/ip_address.hpp"
#include "base/platform.hpp"
#include "base/quote.hpp"
#include "base/read_file.hpp"
#include "base/stale_files.hpp"
#include "base/url.hpp"

namespace vesk::api {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSessionLimit = 1 << 20;

// "config-" and the 16 hexadecimal digits of one save's temporary file, then ".json".
bool isSaveTemporary(std::string_view name) {
    return temporaryName(name, "config-", 16, ".json");
}

// System messages the way the rest of the program words errors: starting in lower case.
std::string systemText(const std::error_code& ec) {
    std::string text = ec.message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

Error opError(const char* op, const fs::path& path, const std::error_code& ec) {
    return Error(format("%s %s: %s", op, path.string().c_str(), systemText(ec).c_str()));
}

// Creates the missing folders of `dir`, each readable by its owner only.
Status makeOwnerDirs(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    if (fs::exists(fs::symlink_status(dir, ec))) {
        return fail(opError("mkdir", dir, std::make_error_code(std::errc::not_a_directory)));
    }
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto s = makeOwnerDirs(dir.parent_path()); !s) return s;
    }
    // Made owner-only from the start; a folder that is there already is left as it is.
    if (auto made = makeOwnerFolder(dir); !made) return fail(made.error());
    return {};
}

std::string sessionJson(const Config& config) {
    json::Ordered o = json::Ordered::object();
    o["api"] = config.API;
    o["access_token"] = config.Access;
    o["refresh_token"] = config.Refresh;
    o["email"] = config.Email;
    return json::writeIndented(o);
}

}  // namespace

Status readJson(const json::Value& v, Config& out) {
    if (auto s = json::field(v, "api", out.API); !s) return s;
    if (auto s = json::field(v, "access_token", out.Access); !s) return s;
    if (auto s = json::field(v, "refresh_token", out.Refresh); !s) return s;
    return json::field(v, "email", out.Email);
}

Status readJson(const json::Value& v, Tokens& out) {
    if (auto s = json::field(v, "access_token", out.Access); !s) return s;
    return json::field(v, "refresh_token", out.Refresh);
}

std::string_view defaultAPI() {
    return "https://api.orvandi.com/api/v1";
}

Result<fs::path> configPath(Context& ctx) {
    auto dir = ctx.platform.configDir();
    if (!dir) return fail(dir.error());
    return *dir / u8"vesk" / u8"config.json";
}

namespace {

// The session for the run, and the API of a sign-in the file holds for another one.
struct Loaded {
    Config config;
    std::string elsewhere;
};

// A save's temporary file that nobody holds, with what it says.
struct Leftover {
    HeldFile file;
    std::optional<Config> whole;  // set when it decodes and holds both tokens
    fs::file_time_type written;
};

// The address a session is for; an empty one means the default API.
std::string storedAPI(const Config& config) {
    return config.API.empty() ? std::string(defaultAPI()) : config.API;
}

// The temporary files of saves that were cut short by a kill or a power loss. The newest one that
// is whole, for the API of the session file and newer than it, holds the last pair the service
// gave (the session file may hold a refresh token it has spent since): it takes the session
// file's place. The others go. Files that a save under way holds are left alone.
void takeUpLeftovers(const fs::path& path) {
    std::vector<Leftover> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), ec)) {
        if (!isSaveTemporary(pathText(entry.path().filename()))) continue;
        auto file = HeldFile::take(entry.path());
        if (!file) continue;
        Leftover leftover{std::move(*file), std::nullopt, {}};
        Config config;
        auto text = leftover.file.read(kSessionLimit);
        if (text && json::decode(*text, config) && !config.Access.empty() &&
            !config.Refresh.empty()) {
            leftover.whole = std::move(config);
        }
        std::error_code ignored;
        leftover.written = fs::last_write_time(leftover.file.path(), ignored);
        found.push_back(std::move(leftover));
    }
    if (found.empty()) return;

    std::error_code missing;
    const auto current = fs::last_write_time(path, missing);
    std::optional<std::string> currentAPI;  // none when there is no session file to compare with
    if (!missing) {
        Config config;
        auto text = readWholeFile(path, kSessionLimit, ReadFile::Links::Follow);
        if (text && json::decode(*text, config)) currentAPI = storedAPI(config);
    }
    Leftover* newest = nullptr;
    for (Leftover& leftover : found) {
        if (!leftover.whole || (!missing && leftover.written < current)) continue;
        if (currentAPI && !sameAPI(storedAPI(*leftover.whole), *currentAPI)) continue;
        if (newest == nullptr || leftover.written > newest->written) newest = &leftover;
    }
    for (Leftover& leftover : found) {
        if (&leftover == newest && leftover.file.moveTo(path)) continue;
        (void)leftover.file.remove();
    }
}

Result<Loaded> load(Context& ctx) {
    auto path = configPath(ctx);
    if (!path) return fail(path.error());
    takeUpLeftovers(*path);
    Config config;
    // A missing or unreadable file (a folder, a pipe) is no session. A session is a few hundred
    // bytes: a larger file is damaged, and is not read further.
    auto text = readWholeFile(*path, kSessionLimit, ReadFile::Links::Follow);
    if (!text && text.error().is(ErrorKind::TooLarge)) {
        return fail(Error(format("%s is damaged (larger than 1 MiB): run vesk login again",
                                 path->string().c_str()),
                          ErrorKind::DamagedSession));
    }
    if (text && !json::decode(*text, config)) {
        return fail(Error(format("%s is damaged: run vesk login again", path->string().c_str()),
                          ErrorKind::DamagedSession));
    }
    const std::string stored = config.API.empty() ? std::string(defaultAPI()) : config.API;
    if (std::string over = ctx.platform.getenv("VESK_API_URL"); !over.empty()) config.API = over;
    if (config.API.empty()) config.API = defaultAPI();
    auto api = checkAPI(config.API);
    if (!api) return fail(api.error());
    config.API = *api;
    if (!sameAPI(stored, config.API)) {
        // Tokens are only ever sent back to the API that issued them; for this one the run is
        // signed out, and no answer from it can touch the session of the other.
        Loaded out;
        out.config.API = config.API;
        // A file without an access token is a signed-out one, whatever address it names.
        if (!config.Access.empty()) out.elsewhere = stored;
        return out;
    }
    return Loaded{std::move(config), ""};
}

}  // namespace

Result<Config> loadConfig(Context& ctx) {
    auto loaded = load(ctx);
    if (!loaded) return fail(loaded.error());
    return std::move(loaded->config);
}

Result<std::string> signedInElsewhere(Context& ctx) {
    auto loaded = load(ctx);
    if (!loaded) return fail(loaded.error());
    return std::move(loaded->elsewhere);
}

namespace {

// The address in one spelling for each API, or nothing when it is not an address.
std::optional<std::string> canonicalAPI(std::string_view address) {
    while (address.ends_with('/')) address.remove_suffix(1);
    auto url = parseURL(address);
    if (!url || url->Host.empty()) return std::nullopt;
    for (char& c : url->Host) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string port = url->port();
    const bool defaultPort =
        (url->Scheme == "https" && port == "443") || (url->Scheme == "http" && port == "80");
    if (defaultPort || (port.empty() && url->Host.ends_with(':'))) {
        url->Host.resize(url->Host.size() - port.size() - 1);
    }
    return url->string();
}

}  // namespace

bool sameAPI(std::string_view a, std::string_view b) {
    if (a == b) return true;
    auto x = canonicalAPI(a), y = canonicalAPI(b);
    return x && y && *x == *y;
}

Result<std::string> checkAPI(std::string_view address) {
    std::string_view trimmed = address;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    auto url = parseURL(trimmed);
    if (!url || url->Host.empty()) {
        return fail(format("%s is not an API address (https://…)", quote(address).c_str()));
    }
    if (url->Scheme == "https" || (url->Scheme == "http" && loopback(url->hostname())))
        return url->string();
    return fail(format(
        "%s: the API address must start with https:// (your session would travel unencrypted)",
        quote(address).c_str()));
}

bool loopback(std::string_view host) {
    if (host == "localhost") return true;
    std::string text(host);
    if (auto v4 = parseIPv4(text)) return (*v4)[0] == 127;
    auto v6 = parseIPv6(text);
    if (!v6) return false;
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // An IPv4 address written in IPv6 form is judged as the IPv4 address.
    if (std::equal(mapped, mapped + 12, v6->begin())) return (*v6)[12] == 127;
    static constexpr unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::equal(one, one + 16, v6->begin());
}

Result<PreparedSave> prepareSave(Context& ctx) {
    auto path = configPath(ctx);
    if (!path) return fail(path.error());
    fs::path dir = path->parent_path();
    if (auto s = makeOwnerDirs(dir); !s) return fail(s.error());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto random = randomHex(ctx.platform, 8);
        if (!random) return fail(random.error());
        fs::path candidate = dir / utf8Path("config-" + *random + ".json");
        auto made = HeldFile::create(candidate);
        if (made) return PreparedSave(ctx, std::move(*made), std::move(*path));
        if (made.error() != std::errc::file_exists)
            return fail(opError("open", candidate, made.error()));
    }
    return fail(
        opError("open", dir / u8"config-*.json", std::make_error_code(std::errc::file_exists)));
}

PreparedSave::PreparedSave(Context& ctx, HeldFile temp, fs::path target)
    : ctx_(&ctx), temp_(std::move(temp)), target_(std::move(target)) {
    // Ctrl-C before the content is known takes the empty file along.
    removal_ = ctx.platform.removeOnSignal(temp_->path());
}

PreparedSave::PreparedSave(PreparedSave&& other) noexcept
    : ctx_(other.ctx_),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      removal_(std::move(other.removal_)) {
    other.temp_.reset();
}

PreparedSave::~PreparedSave() {
    if (temp_) (void)temp_->remove();
    temp_.reset();
}

Status PreparedSave::commit(const Config& config) {
    if (!temp_) return fail("the session was saved already");
    // Once the content is known, a signal waits for the rename: a run that ends in between
    // would leave the session file holding a pair the service may have spent already.
    auto hold = ctx_->platform.holdSignals();
    // Written before it is flushed: a run killed while the flush goes on leaves a whole file,
    // which the next run takes up.
    if (auto s = temp_->write(sessionJson(config)); !s) return s;
    if (auto s = temp_->sync(); !s) return s;
    if (auto s = temp_->moveTo(target_); !s) return s;
    temp_.reset();
    return {};
}

Status save(Context& ctx, const Config& config) {
    auto prepared = prepareSave(ctx);
    if (!prepared) return fail(prepared.error());
    return prepared->commit(config);
}

Status forget(Context& ctx) {
    auto path = configPath(ctx);
    if (!path) return fail(path.error());
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(opError("remove", *path, ec));
    // A session that a killed save left would otherwise be taken up by the next run.
    removeLeftovers(path->parent_path(), isSaveTemporary);
    return {};
}

Result<Config> signedIn(Context& ctx) {
    auto loaded = load(ctx);
    if (!loaded) return fail(loaded.error());
    const Config& config = loaded->config;
    if (config.Access.empty()) {
        if (!loaded->elsewhere.empty()) {
            return fail(format("you are not signed in to %s: run vesk login", config.API.c_str()));
        }
        return fail("you are not signed in: run vesk login");
    }
    return std::move(loaded->config);
}

}  // namespace vesk::api
