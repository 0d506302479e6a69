#include "main/completion.hpp"

#include <ostream>
#include <set>
#include <vector>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "commands/account_names.hpp"
#include "main/completion_shell.hpp"
#include "main/placeholders.hpp"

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

// The value options of all commands but --project, which the scripts complete themselves:
// the word after one is its value, not a command word.
std::string valueOptions(char separator) {
    std::set<std::string_view> names;
    for (const Command& command : commandTable()) {
        for (const Option& option : command.options) {
            if (!option.value.empty() && option.name != "--project") names.insert(option.name);
        }
    }
    std::string out;
    for (std::string_view name : names) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

// The one loop over the commands, the same for every shell.
std::string entries(const Shell& shell) {
    std::string out;
    for (const Command* command : listedCommands()) {
        out += fillPlaces(shell.entry, {{"pattern", commandWords(*command, '|')},
                                        {"word", std::string(command->word())},
                                        {"summary", shell.quoted(command->summary)},
                                        {"options", shell.options(*command)},
                                        {"subcommands", shell.subcommands(*command)}});
    }
    return out;
}

// The loop over the words typed so far, the same in bash and zsh: it finds the command, its
// subcommand, how many words follow that and the --project given, and stops completing after
// "--". In an option's value only --project is completed, from the account.
constexpr std::string_view kWalkTypedWords =
    R"sh(        if [[ -n $skip ]]; then [[ $skip == project ]] && project=$word; skip=; continue; fi
        case $word in
            --) return 0 ;;
            --project) skip=project ;;
            --project=*) project=${word#--project=} ;;
            {value_options}) skip=1 ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=$word; elif [[ -z $sub ]]; then sub=$word; else n=$((n + 1)); fi ;;
        esac
    done
    if [[ -n $skip ]]; then
        [[ $skip == project ]] && _vesk_names projects
        return 0
    fi
)sh";

std::string script(const Shell& shell) {
    return fillPlaces(
        shell.script,
        {{"entries", entries(shell)},
         {"commands", shell.commands()},
         {"walk", fillPlaces(kWalkTypedWords, {{"value_options", valueOptions('|')}})},
         {"value_options", valueOptions(shell.valueSeparator)},
         {"account_names", shell.accountNames()},
         {"complete", std::string(commands::kCompleteWord)}});
}

}  // namespace

std::vector<Offer> commandOffers() {
    std::vector<Offer> out;
    for (const Command* command : listedCommands()) {
        out.push_back({command->word(), command->summary});
    }
    return out;
}

std::vector<Offer> optionOffers(const Command& command) {
    std::vector<Offer> out;
    for (const Option& option : command.options) {
        out.push_back({option.name, option.help});
        if (!option.alias.empty()) out.push_back({option.alias, option.help});
    }
    out.push_back({kHelpOption.name, kHelpOption.help});
    out.push_back({kHelpOption.alias, kHelpOption.help});
    return out;
}

std::vector<Offer> subcommandOffers(const Command& command) {
    if (command.word() == "help") return commandOffers();
    std::vector<Offer> out;
    for (const Subcommand& sub : command.subcommands) {
        out.push_back({sub.word, sub.help});
        if (!sub.alias.empty()) out.push_back({sub.alias, sub.help});
    }
    return out;
}

std::string spaced(const std::vector<Offer>& offers, std::string (*write)(const Offer&)) {
    std::string out;
    for (const Offer& offer : offers) {
        if (!out.empty()) out += ' ';
        out += write(offer);
    }
    return out;
}

std::string commandWords(const Command& command, char separator) {
    std::string out;
    for (std::string_view word : command.words) {
        if (word.starts_with('-')) continue;
        if (!out.empty()) out += separator;
        out += word;
    }
    return out;
}

std::string wordOnly(const Offer& offer) {
    return std::string(offer.word);
}

std::string unquoted(std::string_view text) {
    return std::string(text);
}

std::string accountNameCases() {
    std::string out = "        case $command in\n";
    for (const AccountNames& names : kAccountNames) {
        std::string when;
        if (names.subs.empty()) {
            when = "[[ -z $sub ]]";
        } else {
            when = "case $sub in " + std::string(names.subs) + ") true ;; *) false ;; esac";
            if (names.firstOnly) when += " && (( n == 0 ))";
        }
        std::string call = "_vesk_names " + std::string(names.kind);
        if (names.kind == "variables") {
            call = "if [[ -n $project ]]; then " + call + " --project \"$project\"; else " + call +
                   "; fi";
        }
        out += "            " + std::string(names.command) + ") " + when + " && { " + call +
               "; } ;;\n";
    }
    return out + "        esac\n";
}

std::string completionScript(std::string_view shell) {
    if (shell == "bash") return script(bashShell());
    if (shell == "zsh") return script(zshShell());
    if (shell == "fish") return script(fishShell());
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
