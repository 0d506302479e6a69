#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/held_file.hpp"
#include "base/json.hpp"
#include "base/platform.hpp"

namespace vesk::api {

// The session: which API, and who is signed in to it.
struct Config {
    std::string API;
    std::string Access;
    std::string Refresh;
    std::string Email;
};

// A token pair as the service answers it.
struct Tokens {
    std::string Access;
    std::string Refresh;
};

Status readJson(const json::Value& v, Config& out);
Status readJson(const json::Value& v, Tokens& out);

// The API used when neither the session file nor VESK_API_URL names one.
std::string_view defaultAPI();

// <configuration folder>/vesk/config.json
Result<std::filesystem::path> configPath(Context& ctx);
// The session as the run is to use it (VESK_API_URL applied, the address checked). A file that
// cannot be decoded gives an error of kind DamagedSession. A sign-in to another API than the
// run's is left out: its tokens go to no address but their own.
Result<Config> loadConfig(Context& ctx);
// The address normalised, or an error when it is not one or would travel unencrypted.
Result<std::string> checkAPI(std::string_view address);
// Whether two addresses name the same API: compared in canonical form, with the scheme and host
// in lower case, the scheme's default port and trailing "/" dropped.
bool sameAPI(std::string_view a, std::string_view b);
// Whether a host name means this computer.
bool loopback(std::string_view host);
// A save made ready before its content is known: its temporary file is made (owner-only, held
// against other runs), so that committing leaves only a write, a flush to the disk and one rename.
// Gone uncommitted, it removes its file.
class PreparedSave {
  public:
    PreparedSave(PreparedSave&&) noexcept;
    PreparedSave& operator=(PreparedSave&&) = delete;
    ~PreparedSave();

    // Writes `config` and renames it into the session file's place, with signals held until
    // the rename is done.
    Status commit(const Config& config);

  private:
    friend Result<PreparedSave> prepareSave(Context& ctx);
    PreparedSave(Context& ctx, HeldFile temp, std::filesystem::path target);

    Context* ctx_;
    std::optional<HeldFile> temp_;
    std::filesystem::path target_;
    std::unique_ptr<Platform::Guard> removal_;
};

Result<PreparedSave> prepareSave(Context& ctx);
// Replaces the session file in one rename (0600 in a 0700 folder).
Status save(Context& ctx, const Config& config);
// Removes the session file; a missing file is not an error.
Status forget(Context& ctx);
// loadConfig, insisting on an access token for the run's API.
Result<Config> signedIn(Context& ctx);
// The API of the sign-in that the session file holds when the run uses another one (through
// VESK_API_URL); empty when the file holds none, or one to the run's API.
Result<std::string> signedInElsewhere(Context& ctx);

}  // namespace vesk::api
