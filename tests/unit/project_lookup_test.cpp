/*
 * Checks how a project reference becomes a project record, against an in-process service that logs
 * its requests. findApp searches the listing by id or name. project asks for the reference
 * directly as an id, turns to the listing after a 404, and uses the folder's link when the
 * reference is empty. Both return either a value or an error whose text the tests compare. The
 * request log grows through a test, so its counts cover the calls made up to that point and show
 * which route a lookup took.
 */
#include <gtest/gtest.h>

#include "commands/project.hpp"
#include "in_process.hpp"
#include "main/option_taking.hpp"

namespace vesk::commands {
namespace {

using testing::answer;
using testing::InProcessTest;

class ProjectLookup : public InProcessTest {};

// List order decides, with no preference for ids: "web" stops at the first project, whose name
// folds to it, before reaching the one whose id is exactly "web". "x1" stops at the same project
// by its id, before the third one's name.
TEST_F(ProjectLookup, FirstListedMatchWinsWhetherByIdOrName) {
    given.project({.id = "x1", .name = "Web"});  // its name is another project's id
    given.project({.id = "web", .name = "other"});
    given.project({.id = "a3", .name = "x1"});  // its name is the first project's id
    auto found = api::findApp(t.ctx, config, "web");
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->ID, "x1");
    found = api::findApp(t.ctx, config, "x1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ID, "x1");
    // Two lookups make two list requests: the listing is not kept between calls.
    EXPECT_EQ(service.requests("GET", "/apps?limit=100").size(), 2u);
}

TEST_F(ProjectLookup, NamesFoldCaseIdsDoNot) {
    given.project({.id = "AbC", .name = "first"});
    given.project({.id = "a2", .name = "Ünïcode-Ωmega"});
    given.project({.id = "a3", .name = "kelvin"});
    const std::pair<const char*, const char*> cases[] = {
        {"ÜNÏCODE-ωMEGA", "a2"}, {"üNïCoDe-ΩMEGA", "a2"},
        {"\u212aELVIN", "a3"},  // the Kelvin sign folds to k
        {"AbC", "AbC"},          {"FIRST", "AbC"},
    };
    for (const auto& [ref, id] : cases) {
        auto found = api::findApp(t.ctx, config, ref);
        ASSERT_TRUE(found) << ref;
        EXPECT_EQ(found->ID, id) << ref;
    }
    // None of these may match: "abc" differs in case from an id, "Ünïcode" is only the start of a
    // name, and the space at the end of "ABC " is not trimmed.
    for (const char* ref : {"abc", "Ünïcode", "ABC "}) {
        auto found = api::findApp(t.ctx, config, ref);
        ASSERT_FALSE(found) << ref;
        EXPECT_EQ(found.error().text(),
                  std::string("no project \"") + ref + "\": run vesk projects");
    }
    // The reference is quoted in the message with its quote, backslash and control byte escaped,
    // so a raw escape character does not reach the terminal through the error.
    auto odd = api::findApp(t.ctx, config, "a\"b\\c\x1b");
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().text(), R"(no project "a\"b\\c\x1b": run vesk projects)");
}

TEST_F(ProjectLookup, OnlyTheFirstHundredAreListed) {
    for (int i = 1; i <= 101; ++i)
        given.project({.id = "id" + std::to_string(i), .name = "app" + std::to_string(i)});
    // APP100 is the last project inside the limit of 100. The 101st is not found by name or by id,
    // since both are matched against the same listing.
    EXPECT_TRUE(api::findApp(t.ctx, config, "APP100"));
    EXPECT_FALSE(api::findApp(t.ctx, config, "app101"));
    EXPECT_FALSE(api::findApp(t.ctx, config, "id101"));
    // The direct lookup still knows it.
    auto r = project(t.ctx, config, "id101");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->Name, "app101");
}

TEST_F(ProjectLookup, FlagInBothFormsLeavesTheOtherArgumentsInOrder) {
    given.project({.id = "a1", .name = "web"});
    // Both spellings must give the same result: the flag and its value leave the words, and x and
    // y keep their order.
    for (Args args : {Args{"x", "--project", "a1", "y"}, Args{"x", "--project=a1", "y"}}) {
        const CommandLine line = entry::commandLine("status", args);
        EXPECT_EQ(line.words(), (Args{"x", "y"}));
        auto r = project(t.ctx, config, line.value("--project"));
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->ID, "a1");
    }
    // The two passes share one service, so the direct request is logged twice.
    EXPECT_EQ(service.requests("GET", "/apps/a1").size(), 2u);
    EXPECT_TRUE(service.requests("GET", "/apps").empty());
}

TEST_F(ProjectLookup, NameResolvesThroughTheListAfterA404) {
    given.project({.id = "a1", .name = "other"});
    given.project({.id = "a2", .name = "Web"});
    // The reference is sent as typed, as if it were an id. Only after that 404 does the listing
    // match it to "Web" without regard to case.
    auto r = project(t.ctx, config, "WEB");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->ID, "a2");
    // Taken before the second lookup below, so it holds just the two requests of the first, in the
    // order they were made.
    auto targets = service.requests();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].target, "/apps/WEB");
    EXPECT_EQ(targets[1].target, "/apps?limit=100");

    auto missing = project(t.ctx, config, "nope");
    ASSERT_FALSE(missing);
    // The error is the one from the listing, with its advice, and not the 404 of the direct
    // request.
    EXPECT_EQ(missing.error().text(), "no project \"nope\": run vesk projects");
}

TEST_F(ProjectLookup, OtherErrorsOfTheDirectLookupAreReturned) {
    // Only a 404 leads on to the listing. If a 500 did too, a failing service could be reported as
    // a project that does not exist.
    service.script("GET", "/apps/a1", answer(500, R"({"error":"database down"})"));
    auto r = project(t.ctx, config, "a1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status(), 500);
    EXPECT_TRUE(service.requests("GET", "/apps").empty());
}

TEST_F(ProjectLookup, TheLinkServesWithoutTheFlag) {
    given.project({.id = "a1", .name = "web"});
    // An empty reference stands for a flag that was not given. Without a link the lookup fails
    // before any request is sent.
    auto none = project(t.ctx, config, "");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(),
              "this folder is not linked to a project: run vesk link, or pass --project <name>");
    EXPECT_TRUE(service.requests().empty());

    // The link stores a name that is out of date, while the result must carry "web": the record
    // comes from the service by the linked id.
    testing::linkFolder(sandbox.work(), "a1", "old name");
    std::filesystem::create_directories(sandbox.work() / "src/lib");
    // Two levels below the linked folder, so the link has to be found from a parent folder.
    t.platform.cwd = sandbox.work() / "src/lib";
    auto r = project(t.ctx, config, "");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->Name, "web");
}

TEST_F(ProjectLookup, AppRecordAndItsAddress) {
    // The record may come wrapped in "data", as here, or bare, as in the next two answers. The
    // empty branch does not stop it from counting as a git project.
    service.script("GET", "/apps/a1",
                   answer(200, R"({"data":{"id":"a1","name":"web","subdomain":"web-1.orvandi.app",
                        "git":{"repo":"https://g/x.git","branch":""},
                        "runtime":{"state":"RUNNING","live_commit":"abc"}}})"));
    service.script("GET", "/apps/a2",
                   answer(200, R"({"id":"a2","name":"api","subdomain":"","git":null})"));
    service.script("GET", "/apps/a3", answer(200, R"({"id":"a3","git":{}})"));
    auto web = project(t.ctx, config, "a1");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://web-1.orvandi.app");
    ASSERT_TRUE(web->Git.has_value());
    EXPECT_EQ(web->Git->Repo, "https://g/x.git");
    EXPECT_TRUE(web->fromGit());
    EXPECT_EQ(web->Runtime.State, "RUNNING");
    EXPECT_EQ(web->Runtime.LiveCommit, "abc");

    auto api = project(t.ctx, config, "a2");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->url(), "");
    EXPECT_FALSE(api->Git.has_value());

    auto empty = project(t.ctx, config, "a3");
    ASSERT_TRUE(empty);
    // An empty git object is present, unlike null, yet names no repo, so fromGit is false. Code
    // that needs the repo should ask fromGit, not has_value.
    EXPECT_TRUE(empty->Git.has_value());
    EXPECT_FALSE(empty->fromGit());
}

}  // namespace
}  // namespace vesk::commands
