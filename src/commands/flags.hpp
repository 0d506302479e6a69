#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::commands {

using Args = std::vector<std::string>;

// The word after which nothing is taken as an option, so a value may begin with "-".
inline constexpr std::string_view kEndOfOptions = "--";

// Where `takeFlag` and `takeBool` found what they took: the first word and how many.
struct Found {
    std::size_t at = 0;
    std::size_t count = 0;  // 0: nothing found
};

// What `takeFlag` took: the value, where it stood, and the words left.
struct FlagTaken {
    std::string value;
    Args rest;
    Found found;
};

// What `takeBool` took: whether the switch was there, where, and the words left.
struct BoolTaken {
    bool present = false;
    Args rest;
    Found found;
};

// Takes the first `name VALUE` or `name=VALUE` before any "--" out of `args`. An empty value
// means the option was not given. `name` as the last word before the end of the options is not
// taken.
FlagTaken takeFlag(const Args& args, std::string_view name);

// Takes the first word before any "--" equal to any of `names` out of `args`.
BoolTaken takeBool(const Args& args, std::initializer_list<std::string_view> names);

// The words a command reads as its own: `args` without the first "--".
Args operands(const Args& args);

// The words of `args` that are no option: before the first "--" those that do not begin with
// "-" (a lone "-" is a word), and every word after it.
Args positional(const Args& args);

// What a command's handler is given: each option the command declares, taken once out of the
// words that followed the command word, and the words they left. Options are named as declared
// ("--project"); naming one the command does not declare is a bug, and throws.
class CommandLine {
  public:
    // One declared option and what was taken of it.
    struct Taken {
        std::string_view name;
        std::string value;  // a value option's value; empty when not given
        // A switch present, a value option with a value, or one whose values run on
        // (Option::moreWords) standing alone.
        bool given = false;
    };

    CommandLine(Args given, std::vector<Taken> options, Args words);

    // Whether the option was given (a value option given an empty value was not).
    bool has(std::string_view name) const;
    // A value option's value; empty when it was not given.
    const std::string& value(std::string_view name) const;
    // The words the options left, in their order, "--" still among them.
    const Args& words() const { return words_; }
    // Every word after the command word, options and all, as typed.
    const Args& given() const { return given_; }

  private:
    const Taken& option(std::string_view name) const;

    Args given_;
    std::vector<Taken> options_;
    Args words_;
};

}  // namespace vesk::commands
