/*
 * Takes a command's options out of its words one at a time, working on a copy that shrinks with
 * each take. Every take removes the same run from the list of positions, so the words left over
 * can still be traced to where they were typed. The pointers returned with them lead into the
 * command's own options, which must outlive the result.
 */
#include "main/option_taking.hpp"

#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace vesk::entry {

namespace {

// Drops what a take found from the places too, so they stay beside their words.
void forget(std::vector<std::size_t>& places, commands::Found found) {
    // The position is an index into the words as they were just before this take, so each take is
    // applied here before the next begins. With places {0, 1, 2, 3} and a take of two words at 1,
    // {0, 3} remains.
    const auto first = places.begin() + static_cast<std::ptrdiff_t>(found.at);
    places.erase(first, first + static_cast<std::ptrdiff_t>(found.count));
}

}  // namespace

Taking takeOptions(const Command& command, const commands::Args& given) {
    commands::Args words = given;
    std::vector<std::size_t> places(given.size());
    std::iota(places.begin(), places.end(), std::size_t{0});
    std::vector<const Option*> found;
    std::vector<commands::CommandLine::Taken> options;
    for (const Option& option : command.options) {
        commands::CommandLine::Taken taken{.name = option.name, .value = {}};
        if (option.value.empty()) {
            auto took = option.alias.empty()
                            ? commands::takeBool(words, {option.name})
                            : commands::takeBool(words, {option.name, option.alias});
            if (took.present) {
                taken.given = true;
                found.push_back(&option);
                forget(places, took.found);
                words = std::move(took.rest);
            }
        } else {
            auto took = commands::takeFlag(words, option.name);
            // The count, not the value, tells whether the word was there: an empty value still
            // removes its words and is recorded as found, but leaves the option not given.
            if (took.found.count > 0) {
                taken.value = std::move(took.value);
                taken.given = !taken.value.empty();
                found.push_back(&option);
                forget(places, took.found);
                words = std::move(took.rest);
            }
            // Its values may be the command's other words, so it counts without one too.
            if (option.moreWords) {
                // Searches what the take above left. A hit marks the option as given without
                // adding it to found.
                auto alone = commands::takeBool(words, {option.name});
                if (alone.present) {
                    taken.given = true;
                    forget(places, alone.found);
                    words = std::move(alone.rest);
                }
            }
        }
        // An option that was not typed gets an entry too, with given unset.
        options.push_back(std::move(taken));
    }
    // The line keeps the untouched words beside the remaining ones, because places holds indexes
    // into the untouched ones.
    return {commands::CommandLine(given, std::move(options), std::move(words)), std::move(places),
            std::move(found)};
}

commands::CommandLine commandLine(std::string_view word, const commands::Args& given) {
    const Command* command = findCommand(word);
    if (!command) throw std::logic_error("no command " + std::string(word));
    return takeOptions(*command, given).line;
}

}  // namespace vesk::entry
