#include "main/completion.hpp"

#include <ostream>
#include <set>
#include <vector>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "commands/account_names.hpp"
#include "main/command_table.hpp"

namespace vesk::entry {

namespace {

// The commands a command line can start with, each by its own word: aliases would only double
// the list, and the option-like spellings of help and version are offered as options instead.
std::vector<const Command*> listedCommands() {
    std::vector<const Command*> out;
    for (const Command& command : commandTable()) {
        if (!command.hidden && !command.word().starts_with('-')) out.push_back(&command);
    }
    return out;
}

std::string commandWords() {
    std::string out;
    for (const Command* command : listedCommands()) {
        if (!out.empty()) out += ' ';
        out += command->word();
    }
    return out;
}

// Where a word is a name from the account: after `command` and one of `subs` (any word when
// empty), the first word only or every one.
struct AccountNames {
    std::string_view command;
    std::string_view subs;  // "|"-separated
    std::string_view kind;  // what the hidden command is asked for
    bool firstOnly;
};

constexpr AccountNames kAccountNames[] = {
    {"link", "", "projects", true},
    {"db", "sql|query|shell|exec", "databases", true},
    {"env", "unset|rm", "variables", false},
};

// The shell lines, the same in bash and zsh, that offer names from the account where a word is
// one; `ask` is the shell function that asks vesk and offers what it answers.
std::string accountNameCases(std::string_view ask) {
    std::string out = "        case $command in\n";
    for (const AccountNames& names : kAccountNames) {
        std::string when;
        if (names.subs.empty()) {
            when = "[[ -z $sub ]]";
        } else {
            when = "case $sub in " + std::string(names.subs) + ") true ;; *) false ;; esac";
            if (names.firstOnly) when += " && (( n == 0 ))";
        }
        std::string call = std::string(ask) + " " + std::string(names.kind);
        if (names.kind == "variables") {
            call = "if [[ -n $project ]]; then " + call + " --project \"$project\"; else " + call +
                   "; fi";
        }
        out += "            " + std::string(names.command) + ") " + when + " && { " + call +
               "; } ;;\n";
    }
    return out + "        esac\n";
}

std::string optionWords(const Command& command) {
    std::string out;
    for (const Option& option : command.options) {
        out += std::string(option.name) + ' ';
        if (!option.alias.empty()) out += std::string(option.alias) + ' ';
    }
    return out + "--help -h";
}

// Help completes the names of commands; the others their own subcommands.
std::string subcommandWords(const Command& command) {
    if (command.word() == "help") return commandWords();
    std::string out;
    for (const Subcommand& sub : command.subcommands) {
        if (!out.empty()) out += ' ';
        out += sub.word;
        if (!sub.alias.empty()) out += " " + std::string(sub.alias);
    }
    return out;
}

// Every command word, "|"-separated, for a shell's case pattern.
std::string casePattern(const Command& command) {
    std::string out;
    if (command.hidden) return out;
    for (std::string_view word : command.words) {
        if (word.starts_with('-')) continue;
        if (!out.empty()) out += '|';
        out += word;
    }
    return out;
}

// The value options of all commands: the word after one is its value, not a command word.
std::string valueOptionPattern() {
    std::set<std::string_view> names;
    for (const Command& command : commandTable()) {
        for (const Option& option : command.options) {
            if (!option.value.empty() && option.name != "--project") names.insert(option.name);
        }
    }
    std::string out;
    for (std::string_view name : names) {
        if (!out.empty()) out += '|';
        out += name;
    }
    return out;
}

constexpr std::string_view kTopOptions = "--help -h --version -v";

// The body of the loop over the words typed so far, the same in bash and zsh: it finds the
// command, its subcommand, how many words follow that and the --project given, and stops
// completing after "--". In an option's value only --project is completed, from the account.
std::string walkTypedWords(std::string_view ask) {
    return "        if [[ -n $skip ]]; then [[ $skip == project ]] && project=$word; skip=; "
           "continue; fi\n"
           "        case $word in\n"
           "            --) return 0 ;;\n"
           "            --project) skip=project ;;\n"
           "            --project=*) project=${word#--project=} ;;\n"
           "            " +
           valueOptionPattern() +
           ") skip=1 ;;\n"
           "            -*) ;;\n"
           "            *) if [[ -z $command ]]; then command=$word; elif [[ -z $sub ]]; then "
           "sub=$word; else n=$((n + 1)); fi ;;\n"
           "        esac\n"
           "    done\n"
           "    if [[ -n $skip ]]; then\n"
           "        [[ $skip == project ]] && " +
           std::string(ask) +
           " projects\n"
           "        return 0\n"
           "    fi\n";
}

// How the scripts ask for names: the hidden command, whose failures stay silent.
std::string askVesk() {
    return "command vesk " + std::string(commands::kCompleteWord) + " \"$@\" 2>/dev/null";
}

std::string bashScript() {
    std::string cases;
    for (const Command& command : commandTable()) {
        if (casePattern(command).empty()) continue;
        cases += format("        %s) options=\"%s\" subcommands=\"%s\" ;;\n",
                        casePattern(command).c_str(), optionWords(command).c_str(),
                        subcommandWords(command).c_str());
    }
    // Names from the service are compared as text and never handed to compgen -W, which would
    // expand them as shell words.
    return "# bash completion for vesk: source <(vesk completion bash)\n"
           "_vesk_names() {\n"
           "    local line name\n"
           "    while IFS= read -r line; do\n"
           "        name=${line%%$'\\t'*}\n"
           "        [[ -n $name && $name == \"$cur\"* ]] && COMPREPLY+=(\"$name\")\n"
           "    done < <(" +
           askVesk() +
           ")\n"
           "}\n"
           "_vesk() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} command= sub= word skip= project= n=0 i\n"
           "    local options= subcommands=\n"
           "    COMPREPLY=()\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=${COMP_WORDS[i]}\n" +
           walkTypedWords("_vesk_names") +
           "    if [[ -z $command ]]; then\n"
           "        if [[ $cur == -* ]]; then\n"
           "            COMPREPLY=($(compgen -W \"" +
           std::string(kTopOptions) +
           "\" -- \"$cur\"))\n"
           "        else\n"
           "            COMPREPLY=($(compgen -W \"" +
           commandWords() +
           "\" -- \"$cur\"))\n"
           "        fi\n"
           "        return 0\n"
           "    fi\n"
           "    case $command in\n" +
           cases +
           "        *) return 0 ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    elif [[ -z $sub && -n $subcommands ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n"
           "    else\n" +
           accountNameCases("_vesk_names") +
           "    fi\n"
           "    return 0\n"
           "}\n"
           "complete -F _vesk vesk\n";
}

// A text in zsh's single quotes.
std::string zshQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// One entry of a list for zsh's _describe: the word, a colon, what it does.
std::string described(std::string_view word, std::string_view help) {
    std::string item;
    for (char c : word) {
        if (c == ':') item += '\\';
        item += c;
    }
    return zshQuoted(item + ":" + std::string(help));
}

std::string zshOptions(const Command& command) {
    std::string out;
    for (const Option& option : command.options) {
        out += described(option.name, option.help) + ' ';
        if (!option.alias.empty()) out += described(option.alias, option.help) + ' ';
    }
    return out + described("--help", "show this help") + ' ' + described("-h", "show this help");
}

std::string zshCommands() {
    std::string out;
    for (const Command* command : listedCommands()) {
        if (!out.empty()) out += ' ';
        out += described(command->word(), command->summary);
    }
    return out;
}

std::string zshSubcommands(const Command& command) {
    if (command.word() == "help") return zshCommands();
    std::string out;
    for (const Subcommand& sub : command.subcommands) {
        for (std::string_view word : {sub.word, sub.alias}) {
            if (word.empty()) continue;
            if (!out.empty()) out += ' ';
            out += described(word, sub.help);
        }
    }
    return out;
}

std::string zshScript() {
    std::string cases;
    for (const Command& command : commandTable()) {
        if (casePattern(command).empty()) continue;
        cases += "        " + casePattern(command) + ") options=(" + zshOptions(command) +
                 "); subcommands=(" + zshSubcommands(command) + ") ;;\n";
    }
    return "#compdef vesk\n"
           "# zsh completion for vesk: after compinit, source <(vesk completion zsh)\n"
           "_vesk_names() {\n"
           "    local line\n"
           "    local -a found\n"
           "    for line in \"${(@f)$(" +
           askVesk() +
           ")}\"; do\n"
           "        [[ -n $line ]] || continue\n"
           "        found+=(\"${${line%%$'\\t'*}//:/\\:}:${line#*$'\\t'}\")\n"
           "    done\n"
           "    (( ${#found} )) && _describe -t $1 ${1%s} found\n"
           "    return 0\n"
           "}\n"
           "_vesk() {\n"
           "    local command= sub= word skip= project= n=0 i\n"
           "    local -a options subcommands toplevel\n"
           "    for ((i = 2; i < CURRENT; i++)); do\n"
           "        word=${words[i]}\n" +
           walkTypedWords("_vesk_names") +
           "    if [[ -z $command ]]; then\n"
           "        if [[ ${words[CURRENT]} == -* ]]; then\n"
           "            toplevel=(" +
           described("--help", "show the help") + " " + described("-h", "show the help") + " " +
           described("--version", "print vesk's version") + " " +
           described("-v", "print vesk's version") +
           ")\n"
           "            _describe -t options option toplevel\n"
           "        else\n"
           "            toplevel=(" +
           zshCommands() +
           ")\n"
           "            _describe -t commands 'vesk command' toplevel\n"
           "        fi\n"
           "        return 0\n"
           "    fi\n"
           "    case $command in\n" +
           cases +
           "        *) return 0 ;;\n"
           "    esac\n"
           "    if [[ ${words[CURRENT]} == -* ]]; then\n"
           "        _describe -t options option options\n"
           "    elif [[ -z $sub ]] && (( ${#subcommands} )); then\n"
           "        _describe -t subcommands subcommand subcommands\n"
           "    else\n" +
           accountNameCases("_vesk_names") +
           "    fi\n"
           "    return 0\n"
           "}\n"
           "if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then\n"
           "    _vesk \"$@\"\n"
           "elif (( $+functions[compdef] )); then\n"
           "    compdef _vesk vesk\n"
           "fi\n";
}

// A text in fish's single quotes.
std::string fishQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// The functions that offer names from the account where a word is one, as the bash and zsh
// scripts do.
std::string fishAccountNames() {
    std::string cases;
    for (const AccountNames& names : kAccountNames) {
        cases += "        case " + std::string(names.command) + "\n";
        std::string when;
        if (names.subs.empty()) {
            when = "test -z \"$sub\"";
        } else {
            std::string subs(names.subs);
            for (char& c : subs) {
                if (c == '|') c = ' ';
            }
            when = "contains -- \"$sub\" " + subs;
            if (names.firstOnly) when += "; and test $n -eq 0";
        }
        std::string call = "__vesk_names " + std::string(names.kind);
        if (names.kind == "variables") call += " $project";
        cases += "            " + when + "; and " + call + "\n";
    }
    return "function __vesk_names\n"
           "    command -q vesk; and command vesk " +
           std::string(commands::kCompleteWord) +
           " $argv 2>/dev/null\n"
           "end\n"
           "function __vesk_account_names\n"
           "    set -l typed (commandline -opc)\n"
           "    set -e typed[1]\n"
           "    set -l cmd; set -l sub; set -l project; set -l skip; set -l n 0\n"
           "    for w in $typed\n"
           "        if test -n \"$skip\"\n"
           "            test \"$skip\" = project; and set project --project $w\n"
           "            set skip\n"
           "            continue\n"
           "        end\n"
           "        switch $w\n"
           "            case --\n"
           "                return\n"
           "            case --project\n"
           "                set skip project\n"
           "            case '--project=*'\n"
           "                set project $w\n"
           "            case " +
           [] {
               std::string spaced = valueOptionPattern();
               for (char& c : spaced) {
                   if (c == '|') c = ' ';
               }
               return spaced;
           }() +
           "\n"
           "                set skip 1\n"
           "            case '-*'\n"
           "            case '*'\n"
           "                if test -z \"$cmd\"\n"
           "                    set cmd $w\n"
           "                else if test -z \"$sub\"\n"
           "                    set sub $w\n"
           "                else\n"
           "                    set n (math $n + 1)\n"
           "                end\n"
           "        end\n"
           "    end\n"
           "    test -n \"$skip\"; and return\n"
           "    switch $cmd\n" +
           cases +
           "    end\n"
           "end\n"
           "complete -c vesk -a '(__vesk_account_names)'\n";
}

std::string fishScript() {
    std::string out =
        "# fish completion for vesk: vesk completion fish > ~/.config/fish/completions/vesk.fish\n"
        "complete -c vesk -f\n"
        "complete -c vesk -n __fish_use_subcommand -s h -l help -d 'show the help'\n"
        "complete -c vesk -n __fish_use_subcommand -s v -l version -d 'print vesk\\'s version'\n";
    for (const Command& command : commandTable()) {
        const std::string words = casePattern(command);
        if (words.empty()) continue;
        std::string spaced = words;
        for (char& c : spaced) {
            if (c == '|') c = ' ';
        }
        if (!command.word().starts_with('-')) {
            out += "complete -c vesk -n __fish_use_subcommand -a " + std::string(command.word()) +
                   " -d " + fishQuoted(command.summary) + "\n";
        }
        const std::string seen = "__fish_seen_subcommand_from " + spaced;
        for (const Option& option : command.options) {
            out += "complete -c vesk -n " + fishQuoted(seen);
            if (!option.alias.empty()) out += " -s " + std::string(option.alias.substr(1));
            out += " -l " + std::string(option.name.substr(2));
            if (!option.value.empty()) out += " -r";
            if (option.name == "--project") out += " -a '(__vesk_names projects)'";
            out += " -d " + fishQuoted(option.help) + "\n";
        }
        out += "complete -c vesk -n " + fishQuoted(seen) + " -s h -l help -d 'show this help'\n";
        std::string subs = subcommandWords(command);
        if (subs.empty()) continue;
        if (command.word() == "help") {
            // help is itself among the command words, so only the word right after it counts.
            const std::string next = seen + "; and test (count (commandline -opc)) -eq 2";
            out += "complete -c vesk -n " + fishQuoted(next) + " -a " + fishQuoted(subs) + "\n";
            continue;
        }
        const std::string fresh = seen + "; and not __fish_seen_subcommand_from " + subs;
        for (const Subcommand& sub : command.subcommands) {
            for (std::string_view word : {sub.word, sub.alias}) {
                if (word.empty()) continue;
                out += "complete -c vesk -n " + fishQuoted(fresh) + " -a " + std::string(word) +
                       " -d " + fishQuoted(sub.help) + "\n";
            }
        }
    }
    return out + fishAccountNames();
}

}  // namespace

std::string completionScript(std::string_view shell) {
    if (shell == "bash") return bashScript();
    if (shell == "zsh") return zshScript();
    if (shell == "fish") return fishScript();
    return "";
}

Status printCompletion(Context& ctx, const commands::CommandLine& args) {
    const commands::Args words = commands::operands(args.words());
    if (words.empty()) return fail("which shell? run vesk completion bash, zsh or fish");
    std::string script = completionScript(words.front());
    if (script.empty()) {
        return fail(format("unknown shell %s: bash, zsh or fish", quote(words.front()).c_str()));
    }
    ctx.io.out << script;
    return {};
}

}  // namespace vesk::entry
