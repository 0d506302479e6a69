#include "main/completion.hpp"

#include <ostream>
#include <set>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "main/command_table.hpp"

namespace vesk::entry {

namespace {

// The words a command line can start with; the option-like spellings of help and version are
// offered as options instead.
std::string commandWords() {
    std::string out;
    for (const Command& command : commandTable()) {
        for (std::string_view word : command.words) {
            if (word.starts_with('-')) continue;
            if (!out.empty()) out += ' ';
            out += word;
        }
    }
    return out;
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
            if (!option.value.empty()) names.insert(option.name);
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
// command and its subcommand, and stops completing after "--" or in an option's value.
std::string walkTypedWords() {
    return "        if [[ -n $skip ]]; then skip=; continue; fi\n"
           "        case $word in\n"
           "            --) return 0 ;;\n"
           "            " +
           valueOptionPattern() +
           ") skip=1 ;;\n"
           "            -*) ;;\n"
           "            *) if [[ -z $command ]]; then command=$word; elif [[ -z $sub ]]; then "
           "sub=$word; fi ;;\n"
           "        esac\n"
           "    done\n"
           "    [[ -n $skip ]] && return 0\n";
}

std::string bashScript() {
    std::string cases;
    for (const Command& command : commandTable()) {
        if (casePattern(command).empty()) continue;
        cases += format("        %s) options=\"%s\" subcommands=\"%s\" ;;\n",
                        casePattern(command).c_str(), optionWords(command).c_str(),
                        subcommandWords(command).c_str());
    }
    return "# bash completion for vesk: source <(vesk completion bash)\n"
           "_vesk() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} command= sub= word skip= i\n"
           "    local options= subcommands=\n"
           "    COMPREPLY=()\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=${COMP_WORDS[i]}\n" +
           walkTypedWords() +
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
           "    fi\n"
           "    return 0\n"
           "}\n"
           "complete -F _vesk vesk\n";
}

std::string zshScript() {
    std::string cases;
    for (const Command& command : commandTable()) {
        if (casePattern(command).empty()) continue;
        cases +=
            format("        %s) options=(%s); subcommands=(%s) ;;\n", casePattern(command).c_str(),
                   optionWords(command).c_str(), subcommandWords(command).c_str());
    }
    return "#compdef vesk\n"
           "# zsh completion for vesk: after compinit, source <(vesk completion zsh)\n"
           "_vesk() {\n"
           "    local command= sub= word skip= i\n"
           "    local -a options subcommands\n"
           "    for ((i = 2; i < CURRENT; i++)); do\n"
           "        word=${words[i]}\n" +
           walkTypedWords() +
           "    if [[ -z $command ]]; then\n"
           "        if [[ ${words[CURRENT]} == -* ]]; then\n"
           "            compadd -- " +
           std::string(kTopOptions) +
           "\n"
           "        else\n"
           "            compadd -- " +
           commandWords() +
           "\n"
           "        fi\n"
           "        return 0\n"
           "    fi\n"
           "    case $command in\n" +
           cases +
           "        *) return 0 ;;\n"
           "    esac\n"
           "    if [[ ${words[CURRENT]} == -* ]]; then\n"
           "        compadd -- $options\n"
           "    elif [[ -z $sub ]] && (( ${#subcommands} )); then\n"
           "        compadd -- $subcommands\n"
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
        for (std::string_view word : command.words) {
            if (word.starts_with('-')) continue;
            out += "complete -c vesk -n __fish_use_subcommand -a " + std::string(word) + " -d " +
                   fishQuoted(command.summary) + "\n";
        }
        const std::string seen = "__fish_seen_subcommand_from " + spaced;
        for (const Option& option : command.options) {
            out += "complete -c vesk -n " + fishQuoted(seen);
            if (!option.alias.empty()) out += " -s " + std::string(option.alias.substr(1));
            out += " -l " + std::string(option.name.substr(2));
            if (!option.value.empty()) out += " -r";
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
    return out;
}

}  // namespace

std::string completionScript(std::string_view shell) {
    if (shell == "bash") return bashScript();
    if (shell == "zsh") return zshScript();
    if (shell == "fish") return fishScript();
    return "";
}

Status printCompletion(Context& ctx, const commands::Args& args) {
    const commands::Args words = commands::operands(args);
    if (words.empty()) return fail("which shell? run vesk completion bash, zsh or fish");
    std::string script = completionScript(words.front());
    if (script.empty()) {
        return fail(format("unknown shell %s: bash, zsh or fish", quote(words.front()).c_str()));
    }
    ctx.io.out << script;
    return {};
}

}  // namespace vesk::entry
