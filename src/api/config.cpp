#include "api/config.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "base/disk_sync.hpp"
#include "base/format.hpp"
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
// A save takes milliseconds; a temporary file untouched for this long belongs to no save under
// way in another run, only to one that was killed.
constexpr std::chrono::minutes kStaleTemporary{10};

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
    if (!fs::create_directory(dir, ec)) {
        if (ec) return fail(opError("mkdir", dir, ec));
    } else {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return {};
}

// The temporary file of one save; removed when the save ends, whatever happened.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (file_ != nullptr) std::fclose(file_);
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }

    // Creates a new file named from "config-*.json" in `dir`; never opens an existing one.
    Status create(Context& ctx, const fs::path& dir) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto random = randomHex(ctx.platform, 8);
            if (!random) return fail(random.error());
            fs::path candidate = dir / utf8Path("config-" + *random + ".json");
            errno = 0;
            file_ = openFile(candidate, "wbx");
            if (file_ != nullptr) {
                path_ = candidate;
                return {};
            }
            if (errno != EEXIST)
                return fail(
                    opError("open", candidate, std::error_code(errno, std::generic_category())));
        }
        return fail(
            opError("open", dir / u8"config-*.json", std::make_error_code(std::errc::file_exists)));
    }

    const fs::path& path() const { return path_; }

    Status write(std::string_view data) {
        if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
            int code = errno;
            std::fclose(file_);
            file_ = nullptr;
            return fail(opError("write", path_, std::error_code(code, std::generic_category())));
        }
        return {};
    }

    // Flushes the file to the disk and closes it: the rename that follows must never put an
    // empty session in place after a crash.
    Status close() {
        if (auto s = syncToDisk(file_, path_); !s) {
            std::fclose(file_);
            file_ = nullptr;
            return s;
        }
        int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0)
            return fail(opError("close", path_, std::error_code(errno, std::generic_category())));
        return {};
    }

    // After a successful rename there is nothing left to remove.
    void renamed() { path_.clear(); }

  private:
    std::FILE* file_ = nullptr;
    fs::path path_;
};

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

Result<Loaded> load(Context& ctx) {
    auto path = configPath(ctx);
    if (!path) return fail(path.error());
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
        if (!config.Access.empty() || !config.Refresh.empty()) out.elsewhere = stored;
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

Status save(Context& ctx, const Config& config) {
    auto path = configPath(ctx);
    if (!path) return fail(path.error());
    fs::path dir = path->parent_path();
    if (auto s = makeOwnerDirs(dir); !s) return s;
    // What a killed save left behind may hold a token pair: it goes now.
    removeStale(dir, isSaveTemporary, kStaleTemporary);
    std::string data = sessionJson(config);
    TempFile temp;
    if (auto s = temp.create(ctx, dir); !s) return s;
    std::error_code ec;
    fs::permissions(temp.path(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    if (auto s = temp.write(data); !s) return s;
    if (auto s = temp.close(); !s) return s;
    fs::rename(temp.path(), *path, ec);
    if (ec) {
        return fail(format("rename %s %s: %s", temp.path().string().c_str(), path->string().c_str(),
                           systemText(ec).c_str()));
    }
    temp.renamed();
    return {};
}

Status forget(Context& ctx) {
    auto path = configPath(ctx);
    if (!path) return fail(path.error());
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(opError("remove", *path, ec));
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
