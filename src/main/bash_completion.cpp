/*
 * Describes bash completion as a script template and the functions that fill it from the command
 * table. The script's _vesk walks the words before the cursor to find the command, then offers
 * options, subcommands or account names; for the names it runs vesk again, with its errors
 * discarded.
 */
#include "main/completion_shell.hpp"

namespace vesk::entry {

namespace {

// Names from the service are compared as text and never handed to compgen -W, which would
// expand them as shell words.
constexpr std::string_view kBashScript =
    R"sh(# bash completion for vesk: source <(vesk completion bash)
_vesk_names() {
    local line name
    while IFS= read -r line; do
        name=${line%%$'\t'*}
        [[ -n $name && $name == "$cur"* ]] && COMPREPLY+=("$name")
    done < <(command vesk {complete} "$@" 2>/dev/null)
}
_vesk() {
    local cur=${COMP_WORDS[COMP_CWORD]} command= sub= word skip= project= n=0 i
    local options= subcommands=
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
{walk}    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help -h --version -v" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "{commands}" -- "$cur"))
        fi
        return 0
    fi
    case $command in
{entries}        *) return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $sub && -n $subcommands ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    else
{account_names}    fi
    return 0
}
complete -F _vesk vesk
)sh";

// The entry is one branch of the script's "case $command". It only sets the two word lists; the
// code after esac chooses between them by the word under the cursor, options when that begins with
// "-".
const Shell kBash{
    .script = kBashScript,
    .entry = "        {pattern}) options=\"{options}\" subcommands=\"{subcommands}\" ;;\n",
    .options = [](const Command& c) { return spaced(optionOffers(c), wordOnly); },
    .subcommands = [](const Command& c) { return spaced(subcommandOffers(c), wordOnly); },
    .commands = [] { return spaced(commandOffers(), wordOnly); },
    .quoted = unquoted,
    .accountNames = accountNameCases,
    .valueSeparator = '|',
};

}  // namespace

// Refers to a constant that lasts as long as the program.
const Shell& bashShell() {
    return kBash;
}

}  // namespace vesk::entry
