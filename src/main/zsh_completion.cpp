/*
 * Supplies the zsh form of the completion script: a template with places in braces, a template for
 * one command's case branch, and the functions that produce the lists for them. The lists pass
 * through one quoting function, so their items arrive in the form _describe reads. When
 * completing, the script first walks the words already typed, then offers commands, options,
 * subcommands or account names.
 */
#include "main/completion_shell.hpp"

namespace vesk::entry {

namespace {

// One entry of a list for zsh's _describe, in single quotes: the word (its colons escaped), a
// colon, what it does.
std::string described(const Offer& offer) {
    // Only the word's colons are escaped, since _describe splits at the first bare colon and the
    // help may contain its own. The quoting comes second so that it covers both parts: the word
    // a:b with the help "it's" becomes 'a\:b:it'\''s'.
    std::string item;
    for (char c : offer.word) {
        if (c == ':') item += '\\';
        item += c;
    }
    item += ':';
    item += offer.help;
    std::string out = "'";
    for (char c : item) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The closing lines serve two ways of loading. Autoloaded, the file's body is itself the
// completion function and must call _vesk at once; sourced, it registers _vesk, provided compinit
// has already defined compdef. The walk starts at 2 because zsh counts words from 1 and the first
// is the program, and it stops before the word being completed.
constexpr std::string_view kZshScript = R"sh(#compdef vesk
# zsh completion for vesk: after compinit, source <(vesk completion zsh)
_vesk_names() {
    local line
    local -a found
    for line in "${(@f)$(command vesk {complete} "$@" 2>/dev/null)}"; do
        [[ -n $line ]] || continue
        found+=("${${line%%$'\t'*}//:/\:}:${line#*$'\t'}")
    done
    (( ${#found} )) && _describe -t $1 ${1%s} found
    return 0
}
_vesk() {
    local command= sub= word skip= project= n=0 i
    local -a options subcommands toplevel
    for ((i = 2; i < CURRENT; i++)); do
        word=${words[i]}
{walk}    if [[ -z $command ]]; then
        if [[ ${words[CURRENT]} == -* ]]; then
            toplevel=('--help:show the help' '-h:show the help' '--version:print vesk'\''s version' '-v:print vesk'\''s version')
            _describe -t options option toplevel
        else
            toplevel=({commands})
            _describe -t commands 'vesk command' toplevel
        fi
        return 0
    fi
    case $command in
{entries}        *) return 0 ;;
    esac
    if [[ ${words[CURRENT]} == -* ]]; then
        _describe -t options option options
    elif [[ -z $sub ]] && (( ${#subcommands} )); then
        _describe -t subcommands subcommand subcommands
    else
{account_names}    fi
    return 0
}
if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then
    _vesk "$@"
elif (( $+functions[compdef] )); then
    compdef _vesk vesk
fi
)sh";

// The entry ends in its own newline because the branches are placed directly before the script's
// "*)" line.
const Shell kZsh{
    .script = kZshScript,
    .entry = "        {pattern}) options=({options}); subcommands=({subcommands}) ;;\n",
    .options = [](const Command& c) { return spaced(optionOffers(c), described); },
    .subcommands = [](const Command& c) { return spaced(subcommandOffers(c), described); },
    .commands = [] { return spaced(commandOffers(), described); },
    .quoted = unquoted,
    .accountNames = accountNameCases,
    .valueSeparator = '|',
};

}  // namespace

const Shell& zshShell() {
    return kZsh;
}

}  // namespace vesk::entry
