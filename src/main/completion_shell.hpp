#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/command_table.hpp"

// What the completion script of each shell is made of: the shells' own files hold their
// scripts, completion.cpp the loop over the command table that fills them.
namespace vesk::entry {

// A word that completion offers, and what it does.
struct Offer {
    std::string_view word;
    std::string_view help;
};

// Every command takes the help words, and completion offers them with its options.
inline constexpr Option kHelpOption{"--help", "-h", "", "show this help"};

// Where a word is a name from the account: after `command` and one of `subs` (any word when
// empty), the first word only or every one.
struct AccountNames {
    std::string_view command;
    std::string_view subs;  // "|"-separated
    std::string_view kind;  // what the hidden command is asked for
    bool firstOnly;
};

inline constexpr AccountNames kAccountNames[] = {
    {"link", "", "projects", true},
    {"db", "sql|query|shell|exec", "databases", true},
    {"env", "unset|rm", "variables", false},
};

// How one shell writes the parts of its script that come from the command table.
struct Shell {
    // The whole script. Its places: {entries}, one entry for each listed command; {commands},
    // the listed commands; {walk}, the loop over the typed words of bash and zsh;
    // {value_options}; {account_names}, the lines that offer names from the account;
    // {complete}, the hidden command that gives them.
    std::string_view script;
    // One command's part: {pattern}, its words as a case pattern; {word}; {summary};
    // {options}; {subcommands}.
    std::string_view entry;
    std::string (*options)(const Command& command);
    std::string (*subcommands)(const Command& command);
    std::string (*commands)();
    std::string (*quoted)(std::string_view text);
    std::string (*accountNames)();
    char valueSeparator;
};

// Each listed command's word and summary.
std::vector<Offer> commandOffers();
// A command's options and the help words, each spelling on its own.
std::vector<Offer> optionOffers(const Command& command);
// Help completes the names of commands; the others their own subcommands.
std::vector<Offer> subcommandOffers(const Command& command);
// `offers`, each as `write` gives it, between single spaces.
std::string spaced(const std::vector<Offer>& offers, std::string (*write)(const Offer&));
std::string wordOnly(const Offer& offer);
std::string unquoted(std::string_view text);
// A command's words, the option-like spellings left out, between `separator`s.
std::string commandWords(const Command& command, char separator);
// The lines, the same in bash and zsh, that offer names from the account where a word is one.
std::string accountNameCases();

const Shell& bashShell();
const Shell& zshShell();
const Shell& fishShell();

}  // namespace vesk::entry
