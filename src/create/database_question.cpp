/*
 * Settles whether a new app gets a database and carries out the answer through the service.
 * `askDatabase` puts the question and hands over to `createNew` or `pickExisting`, and both finish
 * in `linkDB`, the one place that ties a database to the app. Creating and linking are separate
 * requests, in that order, because the link needs the id that the creation returns. A failed
 * question or request ends the step at once and its error goes up to the caller.
 */
#include "create/database_question.hpp"

#include <ostream>
#include <vector>

#include "api/client.hpp"
#include "base/escape.hpp"
#include "base/format.hpp"
#include "base/quote.hpp"
#include "create/prompts.hpp"

namespace vesk::create {

namespace {

constexpr std::size_t kDatabaseNameLimit = 40;

// The values are positions in the option list that `askDatabase` gives to `choose`, so the two
// must keep the same order.
enum Answer : std::size_t { NewOne, Existing, None };

Status pickExisting(Context& ctx, api::Config& config, const api::App& app) {
    auto list = api::listDatabases(ctx, config);
    if (!list) return std::unexpected(list.error());
    // `choose` needs at least one option, since its default here is position 0. Having none is a
    // success, so the caller carries on without a link.
    if (list->empty()) {
        ctx.io.out << "You have no database yet: run vesk deploy --new to start over, or add one "
                      "in the dashboard.\n";
        return {};
    }
    std::vector<std::string> labels;
    for (const auto& db : *list) {
        labels.push_back(
            printable(format("%s (%s %s)", db.Name.c_str(), db.Type.c_str(), db.Version.c_str())));
    }
    // Labels are built one per database in list order, so the chosen position also indexes
    // `*list`.
    auto chosen = choose(ctx, "Which one?", labels, 0);
    if (!chosen) return std::unexpected(chosen.error());
    return linkDB(ctx, config, app, (*list)[*chosen]);
}

Status createNew(Context& ctx, api::Config& config, const Analysis& analysis, const api::App& app) {
    std::size_t fallback = 0;
    // An engine found in the code becomes the default: "mysql" gives position 1, shown as choice
    // 2. With no analysis result, or an engine not offered, the default stays 0, PostgreSQL. The
    // test of `analysis.Database` in the condition guards the dereference below.
    for (std::size_t i = 0; analysis.Database && i < engines.size(); ++i) {
        if (engines[i].name == analysis.Database->Engine) {
            fallback = i;
            break;
        }
    }
    std::vector<std::string> labels;
    for (const auto& e : engines) labels.emplace_back(e.label);
    auto chosen = choose(ctx, "Which one?", labels, fallback);
    if (!chosen) return std::unexpected(chosen.error());
    const Engine& engine = engines[*chosen];

    json::Ordered body = json::Ordered::object();
    body["name"] = databaseName(app.Name);
    body["type"] = engine.type;
    api::Database created;
    // The reply fills `created`, whose ID `linkDB` sends next.
    if (auto sent = api::call(ctx, config, "POST", "/databases", body, api::into(created)); !sent) {
        return fail(
            Error::wrap("the database was not created: " + sent.error().text(), sent.error()));
    }
    ctx.io.out << format("Created the %.*s database %s.\n", static_cast<int>(engine.label.size()),
                         engine.label.data(), printable(created.Name).c_str());
    return linkDB(ctx, config, app, created);
}

}  // namespace

std::string databaseName(std::string_view project) {
    std::string name = std::string(project) + "-db";
    // A 38-byte project name makes 41 bytes with the suffix, so the result ends in "-d".
    if (name.size() > kDatabaseNameLimit) name.resize(kDatabaseNameLimit);
    return name;
}

Status askDatabase(Context& ctx, api::Config& config, const Analysis& analysis,
                   const api::App& app) {
    ctx.io.out << '\n';
    // Without a console `choose` returns this default unasked, so a database found in the code
    // leads straight to `createNew`.
    Answer fallback = None;
    if (analysis.Database) {
        ctx.io.out << format("Your code uses %s (%s).\n",
                             printable(analysis.Database->Engine).c_str(),
                             printable(analysis.Database->Evidence).c_str());
        fallback = NewOne;
    }
    auto chosen = choose(ctx, "Does it need a database?",
                         {"Yes, a new one", "Yes, one I already have", "No"}, fallback);
    if (!chosen) return std::unexpected(chosen.error());
    switch (static_cast<Answer>(*chosen)) {
        case NewOne:
            return createNew(ctx, config, analysis, app);
        case Existing:
            return pickExisting(ctx, config, app);
        case None:
            break;
    }
    return {};
}

Status linkDB(Context& ctx, api::Config& config, const api::App& app,
              const api::Database& database) {
    json::Ordered body = json::Ordered::object();
    body["database_id"] = database.ID;
    auto sent = api::call(ctx, config, "PUT", "/apps/" + pathSegment(app.ID) + "/database", body);
    if (!sent) {
        return fail(
            Error::wrap("the database was not linked: " + sent.error().text(), sent.error()));
    }
    ctx.io.out << "Linked: its connection settings are added to the app.\n";
    return {};
}

}  // namespace vesk::create
