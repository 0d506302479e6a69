/*
 * Exercises the stored session through real files in a sandbox: loading, the address override,
 * saving, signing out, and recovery after an interrupted save. A load yields the run's address
 * plus the tokens, which are blanked when they belong to another API; the sign-in check builds on
 * that result. A save goes through a temporary file beside config.json that is renamed over it, so
 * the tests look at the folder's entries as well as at the contents. A load may change the folder
 * too, since it adopts or removes such temporary files.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "api/config.hpp"
#include "base/held_file.hpp"
#include "fakes.hpp"
#include "fifo.hpp"
#include "file_modes.hpp"
#include "sandbox.hpp"

namespace vesk::api {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so variables set in the context by one
// test do not carry over to the next.
class SessionFile : public ::testing::Test {
  protected:
    // Without this the context would not look in the folder where the tests write their files.
    void SetUp() override { t.platform.config = sandbox.config(); }

    fs::path dir() const { return sandbox.session().parent_path(); }
    void write(const std::string& content) const { sandbox.write(sandbox.session(), content); }
    // Sorted because directory iteration has no fixed order and the tests compare whole lists. It
    // throws if the folder is missing, so call it only once the folder exists.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::Sandbox sandbox;
    testing::TestContext t;
};

// A missing file is no error for the load, which answers with the default address and empty
// fields. The refusal comes from the sign-in check, which finds no access token.
TEST_F(SessionFile, NoFileMeansSignedOutAgainstTheDefaultAPI) {
    auto config = loadConfig(t.ctx);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->API, "https://api.orvandi.com/api/v1");
    EXPECT_EQ(config->Access, "");
    EXPECT_EQ(config->Refresh, "");
    EXPECT_EQ(config->Email, "");
    auto signedInConfig = signedIn(t.ctx);
    ASSERT_FALSE(signedInConfig);
    EXPECT_EQ(signedInConfig.error().text(), "you are not signed in: run vesk login");
}

TEST_F(SessionFile, OverrideReplacesTheStoredAddressNormalised) {
    write(R"({"api":"https://stored.example.com/api/v1","access_token":"a"})");
    t.platform.vars["VESK_API_URL"] = "http://127.0.0.1:9/api/v1///";
    auto config = loadConfig(t.ctx);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->API, "http://127.0.0.1:9/api/v1");
    // The stored sign-in is another API's: its token is not this one's to send.
    EXPECT_EQ(config->Access, "");

    // An unacceptable override fails the load; it does not fall back to the good address in the
    // file.
    t.platform.vars["VESK_API_URL"] = "http://api.example.com";
    auto refused = loadConfig(t.ctx);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "\"http://api.example.com\": the API address must start with https:// (your session "
              "would travel "
              "unencrypted)");
}

// A sign-in belongs to the API it was made with; another address, however it is given, finds
// nobody signed in, and the same API written another way finds the session.
TEST_F(SessionFile, ASignInHoldsOnlyForItsOwnAPI) {
    const std::string stored = "https://api.example.com/api/v1";
    const struct {
        const char* over;
        std::string api;  // the run's address
        bool signedIn;    // the tokens and e-mail are the run's
    } cases[] = {
        {"", stored, true},
        {"https://api.example.com/api/v1", stored, true},
        {"HTTPS://API.Example.COM:443/api/v1//", "https://API.Example.COM:443/api/v1", true},
        {"https://api.example.com:8443/api/v1", "https://api.example.com:8443/api/v1", false},
        {"https://api.example.com/api/v2", "https://api.example.com/api/v2", false},
        {"https://api.example.com/API/v1", "https://api.example.com/API/v1", false},
        {"https://other.example.com/api/v1", "https://other.example.com/api/v1", false},
        {"http://localhost:8080/api/v1", "http://localhost:8080/api/v1", false},
    };
    // The file is written anew each round, so no case rests on what an earlier one left. An empty
    // override counts as none. In the third row the run keeps the override's own host spelling and
    // port, while the match with the stored address ignores both differences, so the tokens still
    // come through.
    for (const auto& c : cases) {
        write(R"({"api":")" + stored +
              R"(","access_token":"a","refresh_token":"r","email":"e@x"})");
        t.platform.vars["VESK_API_URL"] = c.over;
        auto config = loadConfig(t.ctx);
        ASSERT_TRUE(config) << c.over;
        EXPECT_EQ(config->API, c.api) << c.over;
        EXPECT_EQ(config->Access, c.signedIn ? "a" : "") << c.over;
        EXPECT_EQ(config->Refresh, c.signedIn ? "r" : "") << c.over;
        EXPECT_EQ(config->Email, c.signedIn ? "e@x" : "") << c.over;
        // Tells a caller where the sign-in does belong: the stored address when the run's API is
        // another one, and an empty text when the sign-in is the run's own.
        auto elsewhere = signedInElsewhere(t.ctx);
        ASSERT_TRUE(elsewhere) << c.over;
        EXPECT_EQ(*elsewhere, c.signedIn ? "" : stored) << c.over;
        auto signedInConfig = signedIn(t.ctx);
        EXPECT_EQ(signedInConfig.has_value(), c.signedIn) << c.over;
        if (!c.signedIn) {
            EXPECT_EQ(signedInConfig.error().text(),
                      "you are not signed in to " + c.api + ": run vesk login");
        }
    }

    // A file without an address holds a sign-in to the default API.
    write(R"({"access_token":"a"})");
    // The explicit port 443 and the trailing slash do not stop the match with the default address
    // that stands in for the absent one.
    t.platform.vars["VESK_API_URL"] = "https://api.orvandi.com:443/api/v1/";
    ASSERT_TRUE(signedIn(t.ctx));
    t.platform.vars["VESK_API_URL"] = "https://api.example.com/api/v1";
    EXPECT_EQ(signedIn(t.ctx).error().text(),
              "you are not signed in to https://api.example.com/api/v1: run vesk login");
    // Without a sign-in in the file, nobody is signed in anywhere, as always: an access token
    // is what makes one, whatever else a signed-out file keeps.
    for (const char* content : {R"({"api":"https://api.orvandi.com/api/v1"})",
                                R"({"api":"https://api.orvandi.com/api/v1","access_token":"",)"
                                R"("refresh_token":"r","email":"e@x"})",
                                R"({"access_token":"","refresh_token":""})"}) {
        // The override still names another API here, yet the message carries no address: that
        // longer form needs a stored sign-in to be elsewhere. The third content has no address
        // either and behaves the same.
        write(content);
        EXPECT_EQ(signedIn(t.ctx).error().text(), "you are not signed in: run vesk login")
            << content;
        // The "?" keeps a failed call apart from an empty answer, which value_or("") would merge.
        EXPECT_EQ(signedInElsewhere(t.ctx).value_or("?"), "") << content;
    }
}

// The unknown key holds an array and is passed over, so extra data does not damage a session. The
// stored address is normalised like an override: its trailing slash goes.
TEST_F(SessionFile, KeysMatchWithoutRegardToCase) {
    write(
        R"({"API":"https://x.example.com/api/","Access_Token":"a","REFRESH_TOKEN":"r","Email":"e@x","extra":[1]})");
    auto config = loadConfig(t.ctx);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->API, "https://x.example.com/api");
    EXPECT_EQ(config->Access, "a");
    EXPECT_EQ(config->Refresh, "r");
    EXPECT_EQ(config->Email, "e@x");
}

// A known key with a value of the wrong type condemns the whole file, just as broken JSON does;
// nothing is kept from the readable part. The error kind is checked beside the text so that
// callers can tell damage from other failures.
TEST_F(SessionFile, UndecodableFileIsDamaged) {
    const std::string want = sandbox.session().string() + " is damaged: run vesk login again";
    for (std::string content :
         {"", "   ", "not json", "[]", R"({"api":5})", R"({"access_token":{}})", "{\"api\":"}) {
        write(content);
        auto config = loadConfig(t.ctx);
        ASSERT_FALSE(config) << content;
        EXPECT_EQ(config.error().text(), want);
        EXPECT_TRUE(config.error().is(ErrorKind::DamagedSession));
    }
    // A bare JSON null is the exception among the non-objects: it loads, whereas an array is
    // damage.
    write("null");
    EXPECT_TRUE(loadConfig(t.ctx));
}

// A folder stands where the file should be, so there is nothing to read. That counts as signed out
// rather than damaged, unlike a file whose contents cannot be decoded.
TEST_F(SessionFile, UnreadableFileIsAnEmptySession) {
    fs::create_directories(sandbox.session());
    auto config = loadConfig(t.ctx);
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->Access, "");
}

// The address in the file passes through the same check as an override, so an edited file cannot
// bring in an address that the override would be refused.
TEST_F(SessionFile, StoredAddressIsChecked) {
    write(R"({"api":"localhost:8080"})");
    auto config = loadConfig(t.ctx);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().text(), "\"localhost:8080\" is not an API address (https://…)");
}

TEST_F(SessionFile, SaveWritesTheFourKeysIndentedOwnerOnly) {
    Config config{"https://api.example.com/api/v1", "acc<&>", "ref", "dev@example.com"};
    ASSERT_TRUE(save(t.ctx, config));
    EXPECT_EQ(sandbox.read(sandbox.session()),
              "{\n  \"api\": \"https://api.example.com/api/v1\",\n  \"access_token\": "
              "\"acc\\u003c\\u0026\\u003e\",\n"
              "  \"refresh_token\": \"ref\",\n  \"email\": \"dev@example.com\"\n}");
    // The mode checks run only where permission bits can be had. The file must be 0600 and the
    // folder, which this save had to create, 0700.
    if (auto bits = testing::modeBits(sandbox.session())) {
        EXPECT_EQ(*bits, 0600u);
    }
    if (auto bits = testing::modeBits(dir())) {
        EXPECT_EQ(*bits, 0700u);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});

    // Empty fields are written as empty strings, not left out, and the second save replaces the
    // longer first file completely.
    ASSERT_TRUE(save(t.ctx, Config{"https://api.example.com/api/v1", "", "", ""}));
    EXPECT_EQ(sandbox.read(sandbox.session()),
              "{\n  \"api\": \"https://api.example.com/api/v1\",\n  \"access_token\": \"\",\n"
              "  \"refresh_token\": \"\",\n  \"email\": \"\"\n}");
    auto back = loadConfig(t.ctx);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Access, "");
}

TEST_F(SessionFile, FailedSaveLeavesNoTemporaryFile) {
    // A folder where the file should be: the rename cannot replace it.
    fs::create_directories(sandbox.session() / "keep");
    // The error names the temporary file, which shows that the save got as far as the rename. The
    // listing afterwards proves that this file was cleared away on the failure path.
    auto saved = save(t.ctx, Config{"https://api.example.com", "a", "r", "e"});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().text().starts_with("rename " + (dir() / "config-").string()))
        << saved.error().text();
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
    EXPECT_TRUE(fs::is_directory(sandbox.session() / "keep"));

    // A file where the folder should be.
    fs::remove_all(dir());
    // Now the save stops earlier, at making the folder, and the file in the way must keep its
    // contents.
    sandbox.write(dir(), "x");
    saved = save(t.ctx, Config{"https://api.example.com", "a", "r", "e"});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), "mkdir " + dir().string() + ": not a directory");
    EXPECT_EQ(sandbox.read(dir()), "x");
}

// Signing out is repeatable: with the file already gone, a further call still succeeds.
TEST_F(SessionFile, ForgetRemovesAndToleratesAMissingFile) {
    ASSERT_TRUE(save(t.ctx, Config{"https://api.example.com", "a", "r", "e"}));
    EXPECT_TRUE(forget(t.ctx));
    EXPECT_FALSE(fs::exists(sandbox.session()));
    EXPECT_TRUE(forget(t.ctx));
    EXPECT_TRUE(forget(t.ctx));

    // The folder needs a child, because a plain remove would take an empty one and the call would
    // succeed.
    fs::create_directories(sandbox.session() / "keep");
    auto removed = forget(t.ctx);
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().text().starts_with("remove " + sandbox.session().string() + ": "));
}

}  // namespace
}  // namespace vesk::api

namespace vesk::api {
namespace {

// The padding is spaces, which JSON allows after the value, so size alone decides. The limit is 1
// << 20, that is 1048576 bytes: a file of that length loads, and one of 1048577 is refused with a
// message of its own but the same error kind.
TEST_F(SessionFile, OversizedFileIsDamagedAndNotReadWhole) {
    const std::string session =
        R"({"api":"https://api.example.com/api/v1","access_token":"a","refresh_token":"r"})";
    // Exactly at the limit it is still a session; a byte more is refused.
    write(session + std::string((1u << 20) - session.size(), ' '));
    auto config = loadConfig(t.ctx);
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->Access, "a");

    write(session + std::string((1u << 20) - session.size() + 1, ' '));
    config = loadConfig(t.ctx);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().text(),
              sandbox.session().string() + " is damaged (larger than 1 MiB): run vesk login again");
    EXPECT_TRUE(config.error().is(ErrorKind::DamagedSession));
}

// An ordinary blocking open of a pipe for reading waits until a writer comes, and none does here.
// The load must therefore return at once with an empty session.
TEST_F(SessionFile, PipeOrDeviceIsAnEmptySessionAtOnce) {
    if (!testing::makeFifo(sandbox.session())) GTEST_SKIP() << "no named pipes in files here";
    testing::FifoRescue rescue(sandbox.session());
    auto config = loadConfig(t.ctx);
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->Access, "");

    // A link to a session elsewhere is followed: the user's own configuration may be kept so.
    fs::remove(sandbox.session());
    // The linked file names no address, so its token belongs to the default API, which is also the
    // run's, and is handed over.
    sandbox.write(sandbox.root() / "elsewhere.json", R"({"access_token":"linked"})");
    fs::create_symlink(sandbox.root() / "elsewhere.json", sandbox.session());
    config = loadConfig(t.ctx);
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->Access, "linked");
}

// What a save killed before its rename (SIGKILL, a power loss) left: the next run takes the newest
// pair the service gave up from it, and removes every other leftover; a save under way in another
// run holds its file, which stays as it is.
TEST_F(SessionFile, LoadTakesUpTheSessionAKilledSaveLeft) {
    const std::string api = "https://api.example.com/api/v1";
    // Builds a session whose access token is derived from the refresh token, so a mixed-up pair
    // would show in the comparison. An empty address stands for the usual one.
    auto session = [&](const std::string& refresh, const std::string& address = "") {
        return R"({"api":")" + (address.empty() ? api : address) + R"(","access_token":"a-)" +
               refresh + R"(","refresh_token":")" + refresh + R"(","email":"e@x"})";
    };
    const std::string spent = session("r-spent");
    // File times are set by hand around one instant, so that the order does not hang on the
    // clock's resolution or on how fast the test runs.
    const auto now = fs::file_time_type::clock::now();
    const auto before = now - std::chrono::minutes(1), after = now + std::chrono::seconds(1);
    struct Leftover {
        std::string name;
        std::string content;
        fs::file_time_type written;
    };
    struct Case {
        const char* what;
        bool sessionFile;  // config.json holds `spent`, written `now`
        std::vector<Leftover> leftovers;
        std::string want;  // what config.json holds afterwards; empty: none
    };
    // Two names of the form a save uses: "config-", sixteen hex digits, ".json".
    const std::string a = "config-0123456789abcdef.json", b = "config-fedcba9876543210.json";
    // To be taken up, a leftover must decode, carry a refresh token, belong to the stored API and
    // be newer than the session file. With no session file its age does not matter, as the second
    // row shows with an old one. The torn row keeps 40 bytes: 8 up to the address, 30 of address,
    // then a quote and a comma, which is no complete JSON.
    const Case cases[] = {
        {"whole and newer", true, {{a, session("r-new"), after}}, session("r-new")},
        {"no session file", false, {{a, session("r-new"), before}}, session("r-new")},
        {"older than the session file", true, {{a, session("r-old"), before}}, spent},
        {"torn", true, {{a, session("r-new").substr(0, 40), after}}, spent},
        {"empty", true, {{a, "", after}}, spent},
        {"without a refresh token",
         true,
         {{a, R"({"api":")" + api + R"(","access_token":"a","refresh_token":""})", after}},
         spent},
        {"another API's",
         true,
         {{a, session("r-other", "https://other.example.com/api/v1"), after}},
         spent},
        {"the same API written otherwise",
         true,
         {{a, session("r-new", "HTTPS://API.example.com:443/api/v1/"), after}},
         session("r-new", "HTTPS://API.example.com:443/api/v1/")},
        {"the newest of two",
         true,
         {{a, session("r-1"), after}, {b, session("r-2"), after + std::chrono::seconds(1)}},
         session("r-2")},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir());
        fs::create_directories(dir());
        if (c.sessionFile) {
            write(spent);
            // Must follow the write, which stamps the file with the current time.
            fs::last_write_time(sandbox.session(), now);
        }
        for (const auto& l : c.leftovers) {
            sandbox.write(dir() / l.name, l.content);
            fs::last_write_time(dir() / l.name, l.written);
        }
        // It holds a usable session, so only its name can keep it from being adopted or removed.
        sandbox.write(dir() / "config-backup.json", session("r-backup"));  // not a save's name

        // The load itself does the recovery; no separate call is needed first.
        ASSERT_TRUE(loadConfig(t.ctx)) << c.what;
        // The bytes are compared, not the decoded fields: an adopted file becomes config.json as
        // it was written, including an address spelled otherwise.
        EXPECT_EQ(fs::exists(sandbox.session()) ? sandbox.read(sandbox.session()) : "", c.want)
            << c.what;
        // Adopted or rejected, the leftover's own name must be gone in each case.
        EXPECT_EQ(entries(), (std::vector<std::string>{"config-backup.json", "config.json"}))
            << c.what;
    }
}

TEST_F(SessionFile, LeftoversThatAnotherRunHoldsStay) {
    fs::create_directories(dir());
    write(R"({"api":"https://api.example.com","access_token":"a","refresh_token":"r"})");
    const auto name = dir() / "config-0123456789abcdef.json";
    sandbox.write(name,
                  R"({"api":"https://api.example.com","access_token":"b","refresh_token":"s"})");
    // Newer, whole and for the same API, it would be taken up by the next load; only the hold
    // prevents that.
    fs::last_write_time(name, fs::file_time_type::clock::now() + std::chrono::seconds(5));
    {
        auto held = HeldFile::take(name);  // as a save under way in another run holds it
        ASSERT_TRUE(held);
        auto config = loadConfig(t.ctx);
        ASSERT_TRUE(config);
        // The refresh token is still the stored "r", not the "s" of the held file.
        EXPECT_EQ(config->Refresh, "r");
        EXPECT_TRUE(fs::exists(name));
        // The sign-out succeeds and removes config.json while passing over the held file.
        ASSERT_TRUE(forget(t.ctx));
        EXPECT_TRUE(fs::exists(name));
    }
    // Let go, it is a leftover like any other: a sign-out removes it rather than leave a session
    // for the next run to take up.
    ASSERT_TRUE(forget(t.ctx));
    EXPECT_TRUE(entries().empty());

    // A save made ready holds its file from the start, owner-only, while the pair is still being
    // asked for; other runs' loads leave it, and it then commits as usual.
    auto prepared = prepareSave(t.ctx);
    ASSERT_TRUE(prepared);
    // The folder was just emptied, so its one entry is the prepared save's temporary file.
    ASSERT_EQ(entries().size(), 1u);
    const auto temp = dir() / entries()[0];
    if (auto bits = testing::modeBits(temp)) {
        EXPECT_EQ(*bits, 0600u);
    }
    ASSERT_TRUE(loadConfig(t.ctx));
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_EQ(t.platform.holding, 0);
    // The commit moves the pair into config.json under its final name, so the temporary entry
    // disappears.
    ASSERT_TRUE(prepared->commit(Config{"https://api.example.com", "c", "t", ""}));
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
    EXPECT_EQ(loadConfig(t.ctx)->Refresh, "t");

    // Gone uncommitted (the renewal failed), it takes its file along.
    { ASSERT_TRUE(prepareSave(t.ctx)); }
    EXPECT_EQ(entries(), std::vector<std::string>{"config.json"});
}

// The 0700 mode is for a folder the save creates itself; one that exists keeps the user's choice,
// here 0750. The file inside is 0600 regardless.
TEST_F(SessionFile, AFolderThatIsThereKeepsItsPermissions) {
    fs::create_directories(dir());
    // Set explicitly, because the mode from create_directories depends on the umask.
    fs::permissions(dir(), static_cast<fs::perms>(0750), fs::perm_options::replace);
    ASSERT_TRUE(save(t.ctx, Config{"https://api.example.com", "a", "r", "e"}));
    if (auto bits = testing::modeBits(dir())) {
        EXPECT_EQ(*bits, 0750u);
    }
    if (auto bits = testing::modeBits(sandbox.session())) {
        EXPECT_EQ(*bits, 0600u);
    }
}

}  // namespace
}  // namespace vesk::api
