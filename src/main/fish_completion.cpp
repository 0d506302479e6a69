/*
 * Builds the completion script for fish. kFish hands the texts and writers below to
 * completion.cpp, which fills the entry once for each listed command and then the whole script.
 * The result has two halves: fixed "complete" lines for commands, options and subcommands, written
 * from the command table, and a fish function that walks the typed words at completion time and
 * asks vesk itself for names from the account. Text from the table has to pass through fishQuoted
 * before it stands in a line as a description or condition.
 */
#include "main/completion_shell.hpp"

namespace vesk::entry {

namespace {

// A text in fish's single quotes.
std::string fishQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Inside single quotes fish gives a meaning only to these two characters, so "it's"
        // becomes 'it\'s' and the rest stays as it is.
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// The condition under which fish offers a command's options.
std::string fishSeen(const Command& command) {
    // The words are separated by spaces because the fish function takes each as an argument; with
    // the aliases among them, an alias brings up the same options.
    return "__fish_seen_subcommand_from " + commandWords(command, ' ');
}

// One line for each option, the help words last.
std::string fishOptions(const Command& command) {
    // The condition contains spaces, and -n takes a single argument, so it is quoted as a whole.
    const std::string seen = fishQuoted(fishSeen(command));
    std::string out;
    std::vector<const Option*> options;
    for (const Option& option : command.options) options.push_back(&option);
    options.push_back(&kHelpOption);
    for (const Option* option : options) {
        out += "complete -c vesk -n " + seen;
        // fish wants the spellings without dashes: -f becomes "-s f" and --project becomes "-l
        // project". An alias therefore has to start with one dash and a name with two.
        if (!option->alias.empty()) out += " -s " + std::string(option->alias.substr(1));
        out += " -l " + std::string(option->name.substr(2));
        if (!option->value.empty()) out += " -r";
        // The single quotes keep the parentheses from running when the script is loaded; fish runs
        // them when it completes the option's value.
        if (option->name == "--project") out += " -a '(__vesk_names projects)'";
        out += " -d " + fishQuoted(option->help) + "\n";
    }
    return out;
}

// One line for each subcommand while none is typed. Help is itself among the command words, so
// for help only the word right after it counts.
std::string fishSubcommands(const Command& command) {
    const std::vector<Offer> offers = subcommandOffers(command);
    if (offers.empty()) return "";
    const std::string words = spaced(offers, wordOnly);
    if (command.word() == "help") {
        // The count includes vesk itself, so 2 means that "vesk help" stands before the cursor and
        // nothing more.
        return "complete -c vesk -n " +
               fishQuoted(fishSeen(command) + "; and test (count (commandline -opc)) -eq 2") +
               " -a " + fishQuoted(words) + "\n";
    }
    // The list holds aliases too, so a subcommand typed by its alias also ends the offers.
    const std::string fresh =
        fishQuoted(fishSeen(command) + "; and not __fish_seen_subcommand_from " + words);
    std::string out;
    for (const Offer& offer : offers) {
        out += "complete -c vesk -n " + fresh + " -a " + std::string(offer.word) + " -d " +
               fishQuoted(offer.help) + "\n";
    }
    return out;
}

// The fish lines that offer names from the account where a word is one, as bash and zsh do.
std::string fishAccountNames() {
    std::string out;
    for (const AccountNames& names : kAccountNames) {
        out += "        case " + std::string(names.command) + "\n";
        std::string when;
        if (names.subs.empty()) {
            // Without subcommands the walk puts the first operand in $sub, so an empty $sub means
            // that the name is still to be typed.
            when = "test -z \"$sub\"";
        } else {
            std::string subs(names.subs);
            // "contains" takes its choices as separate arguments: "sql|query|shell|exec" becomes
            // "sql query shell exec".
            for (char& c : subs) {
                if (c == '|') c = ' ';
            }
            when = "contains -- \"$sub\" " + subs;
            if (names.firstOnly) when += "; and test $n -eq 0";
        }
        std::string call = "__vesk_names " + std::string(names.kind);
        // Left unquoted on purpose: an unset $project adds no argument, and after "--project shop"
        // it expands to those two words.
        if (names.kind == "variables") call += " $project";
        out += "            " + when + "; and " + call + "\n";
    }
    return out;
}

// The first matching case wins, so the option cases have to stand before '-*', which ignores other
// options, and '*', which counts words. With "vesk db sql" typed, cmd is db, sub is sql and n is
// 0, so databases are offered; one more word makes n 1 and ends that. A pending skip returns
// early, as the word at the cursor is then an option's value.
constexpr std::string_view kFishScript =
    R"sh(# fish completion for vesk: vesk completion fish > ~/.config/fish/completions/vesk.fish
complete -c vesk -f
complete -c vesk -n __fish_use_subcommand -s h -l help -d 'show the help'
complete -c vesk -n __fish_use_subcommand -s v -l version -d 'print vesk\'s version'
{entries}function __vesk_names
    command -q vesk; and command vesk {complete} $argv 2>/dev/null
end
function __vesk_account_names
    set -l typed (commandline -opc)
    set -e typed[1]
    set -l cmd; set -l sub; set -l project; set -l skip; set -l n 0
    for w in $typed
        if test -n "$skip"
            test "$skip" = project; and set project --project $w
            set skip
            continue
        end
        switch $w
            case --
                return
            case --project
                set skip project
            case '--project=*'
                set project $w
            case {value_options}
                set skip 1
            case '-*'
            case '*'
                if test -z "$cmd"
                    set cmd $w
                else if test -z "$sub"
                    set sub $w
                else
                    set n (math $n + 1)
                end
        end
    end
    test -n "$skip"; and return
    switch $cmd
{account_names}    end
end
complete -c vesk -a '(__vesk_account_names)'
)sh";

// The entry has no line end after its last places because fishOptions and fishSubcommands end
// their own lines. The script has no place for the list of commands, so that writer gives an empty
// string.
const Shell kFish{
    .script = kFishScript,
    .entry =
        "complete -c vesk -n __fish_use_subcommand -a {word} -d {summary}\n"
        "{options}{subcommands}",
    .options = fishOptions,
    .subcommands = fishSubcommands,
    .commands = [] { return std::string(); },
    .quoted = fishQuoted,
    .accountNames = fishAccountNames,
    .valueSeparator = ' ',
};

}  // namespace

const Shell& fishShell() {
    return kFish;
}

}  // namespace vesk::entry
