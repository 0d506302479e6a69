/*
 * Writes the manual page as roff source and serves the command that prints it. manualPage joins
 * the sections in order from three sources: the command table, the first line and last paragraph
 * of the help text, and the fixed lists below. The helpers each return a finished piece of roff,
 * so plain text has to go through the escaping in roff exactly once: a second pass would turn the
 * "\-" made from a dash into "\e\-". printManualPage checks the optional date before any output.
 */
#include "main/manual_page.hpp"

#include <ostream>
#include <span>

#include "base/format.hpp"
#include "base/quote.hpp"
#include "main/command_table.hpp"
#include "main/completion_shell.hpp"
#include "main/help.hpp"

namespace vesk::entry {

namespace {

// What the page says beyond the command table: the settings read from the environment, the files
// vesk reads and writes, and what its exit status means. Each entry is a tag and its text.
struct Entry {
    // Plain text, like the text below it: entries escapes both, so neither may hold roff of its
    // own.
    std::string_view tag;
    std::string_view text;
};

constexpr Entry kEnvironment[] = {
    {"VESK_API_URL",
     "The API address to use instead of the one the session keeps (https, or http on this "
     "computer). vesk login --api sets it for later runs."},
    {"VESK_NO_UPDATE_CHECK",
     "Any value turns off the check for a newer vesk after commands, and its notices."},
    {"XDG_CONFIG_HOME",
     "The configuration folder that holds vesk's folder, when it is an absolute path; otherwise "
     "~/.config."},
    {"HOME", "Your home folder, which holds ~/.config."},
    {"SSL_CERT_FILE, SSL_CERT_DIR",
     "The certificates to trust, instead of the system's store. Certificates are always "
     "checked."},
    {"HTTPS_PROXY, HTTP_PROXY, NO_PROXY",
     "The proxy to send requests through, and the hosts to "
     "reach directly."},
    {"NO_COLOR, TERM",
     "NO_COLOR set, or TERM=dumb, turns off the progress line that deploy redraws at a "
     "terminal."},
    {"TMPDIR",
     "The folder for the upload archive while it is packed (its name is removed as soon "
     "as it is made); /tmp when unset."},
};

// Some tags start with a dot, which roff would read as a request at the start of a line; the
// escaping puts "\&" before it, as in "\&.env".
constexpr Entry kFiles[] = {
    {"~/.config/vesk/config.json",
     "The session: the API address, the tokens and your e-mail address, readable by you only "
     "(in $XDG_CONFIG_HOME/vesk when that is set). vesk logout removes it."},
    {"~/.config/vesk/update.json",
     "When vesk last asked for a newer version, its answer, and which notices it has shown."},
    {".vesk/project.json",
     "In a project folder: the project the folder is linked to (vesk link, vesk unlink)."},
    {".vesk/setup-pending.json",
     "In a project folder: what a first deploy cut short has still to ask; gone once the setup "
     "is done."},
    {".gitignore", "In a project folder: names and patterns that deploy leaves out."},
    {".env",
     "In a project folder: variables that a first deploy offers to import; never "
     "uploaded."},
    {"/usr/lib/vesk/update-command",
     "Present when a package installed vesk, beside its /usr/bin: the command that updates it, "
     "which vesk update and the notices name instead of replacing vesk themselves."},
};

// Written by hand, so a change to what the program exits with has to be repeated here.
constexpr Entry kExitStatus[] = {
    {"0", "Success."},
    {"1", "An error, told on standard error as one line that begins with vesk:."},
    {"2", "The deployment that deploy followed failed or was cancelled."},
    {"130", "Ctrl-C stopped following a build, which goes on at the service."},
};

// `text` as roff's text: a backslash is written as \e, a "-" as the minus sign that a reader can
// copy into a shell, and a line that would start with a control character is kept as text.
std::string roff(std::string_view text) {
    std::string out;
    // Starts true because the text may be put at the start of a line. Where it is not, as after a
    // font change in bold, the extra "\&" prints nothing and does no harm.
    bool lineStart = true;
    for (char c : text) {
        // The mark has no width: it only keeps the dot or quote from being the first character of
        // the line.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// Escapes its text itself, so callers pass it plain. It ends by going back to the roman font, not
// to the font before it, so bold and italic cannot be nested.
std::string bold(std::string_view text) {
    return "\\fB" + roff(text) + "\\fR";
}

std::string italic(std::string_view text) {
    return "\\fI" + roff(text) + "\\fR";
}

// The help's paragraphs (separated by empty lines), each after .PP, for the formatter to fill.
std::string paragraphs(std::string_view text) {
    // With "a\n\nb\n" the first round takes "a" and moves to 3; the second finds no empty line,
    // takes the rest, drops its line end and gives "b".
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\n\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view paragraph = text.substr(at, end - at);
        while (paragraph.ends_with('\n')) paragraph.remove_suffix(1);
        // A longer run of line ends can leave an empty piece, which would otherwise give a .PP
        // with nothing under it.
        if (!paragraph.empty()) out += ".PP\n" + roff(paragraph) + "\n";
        // Skips the two line ends just found. After the last paragraph this goes past the end of
        // the text, which ends the loop.
        at = end + 2;
    }
    return out;
}

// A tagged paragraph: the tag on its own line, the text indented under it.
std::string tagged(const std::string& tag, std::string_view text) {
    // The tag has to be roff already, since it carries font changes, while the text is plain and
    // escaped here. The tag must stay on one line, because .TP takes just the next line as the
    // tag.
    return ".TP\n" + tag + "\n" + roff(text) + "\n";
}

// A span lets one function take the lists whatever their lengths. The title is written without
// escaping, so it has to be plain words.
std::string entries(std::string_view title, std::span<const Entry> list) {
    std::string out = ".SH " + std::string(title) + "\n";
    for (const Entry& entry : list) {
        out += tagged(bold(entry.tag), entry.text);
    }
    return out;
}

// The alias comes first, as in "-h, --help", and the value's placeholder is in italics because the
// user replaces it.
std::string optionTag(const Option& option) {
    std::string tag;
    if (!option.alias.empty()) tag = bold(option.alias) + ", ";
    tag += bold(option.name);
    if (!option.value.empty()) tag += " " + italic(option.value);
    return tag;
}

// One command as its help gives it: the usage line, what it does, its subcommands, options and
// examples.
std::string commandSection(const Command& command) {
    std::string usage(command.operands);
    // The space is added only after operands, so a command without any shows "[options]" directly
    // after its name.
    if (!command.options.empty()) usage += usage.empty() ? "[options]" : " [options]";
    // .SS without an argument takes the next line as its heading, so the name and the usage have
    // to share that one line.
    std::string out = ".SS\n" + bold("vesk " + std::string(command.word()));
    if (!usage.empty()) out += " " + roff(usage);
    out += "\n";
    out += paragraphs(command.about);
    // Starts at 1 because the first word is already the heading; option-like spellings are left
    // out.
    for (std::size_t i = 1; i < command.words.size(); ++i) {
        if (!command.words[i].starts_with('-')) {
            out += ".PP\n" + bold("vesk " + std::string(command.words[i])) + " is the same.\n";
        }
    }
    if (!command.subcommands.empty()) {
        out += ".PP\n" + italic("Subcommands") + "\n";
        for (const Subcommand& sub : command.subcommands) {
            std::string tag = bold(sub.word);
            if (!sub.alias.empty()) tag += ", " + bold(sub.alias);
            out += tagged(tag, sub.help);
        }
    }
    // Needs no test for an empty list, since the help option below is written for every command.
    out += ".PP\n" + italic("Options") + "\n";
    for (const Option& option : command.options) out += tagged(optionTag(option), option.help);
    out += tagged(optionTag(kHelpOption), kHelpOption.help);
    // A command without operands has no value that could begin with a dash, so the note is left
    // out for it.
    if (!command.operands.empty()) {
        out += ".PP\n" +
               roff("After --, no word is taken as an option, so a value may begin with \"-\".") +
               "\n";
    }
    if (!command.examples.empty()) {
        // .nf keeps each example on its own line and .RS indents them. Both stay in force until
        // .fi and .RE below, so without those the rest of the page would be set the same way.
        out += ".PP\n" + italic("Examples") + "\n.RS 4\n.nf\n";
        for (std::string_view example : command.examples) out += roff(example) + "\n";
        out += ".fi\n.RE\n";
    }
    return out;
}

// The help text's first line, after "vesk: ", and its closing paragraph.
std::string_view tagline() {
    // Feeds the NAME section. A first line without the "vesk: " prefix is used whole, and so is a
    // text without a line end.
    std::string_view help = helpText();
    help = help.substr(0, help.find('\n'));
    constexpr std::string_view kName = "vesk: ";
    return help.starts_with(kName) ? help.substr(kName.size()) : help;
}

std::string_view closing() {
    // The line ends go first: if the text ended in an empty line, the search from the back would
    // find that one and return nothing.
    std::string_view help = helpText();
    while (help.ends_with('\n')) help.remove_suffix(1);
    std::size_t at = help.rfind("\n\n");
    return at == std::string_view::npos ? help : help.substr(at + 2);
}

// Checks the shape alone: ten characters, dashes at 4 and 7, digits elsewhere. A month of 13
// passes.
bool isDate(std::string_view word) {
    if (word.size() != 10) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? word[i] != '-' : (word[i] < '0' || word[i] > '9')) return false;
    }
    return true;
}

}  // namespace

// The date and version go between double quotes as they are, so neither may contain a double
// quote.
std::string manualPage(std::string_view version, std::string_view date) {
    std::string out = ".TH VESK 1 \"" + std::string(date) + "\" \"vesk " + std::string(version) +
                      "\" \"User Commands\"\n";
    // No hyphenation and a ragged right edge: option names and JSON keys stay whole.
    out += ".nh\n.ad l\n";
    // The escaped dash between the name and its description is what tools that index manual pages
    // look for in this section.
    out += ".SH NAME\nvesk \\- " + roff(tagline()) + "\n";
    // .br breaks the line, so the three forms stay apart instead of being filled into one.
    out += ".SH SYNOPSIS\n" + bold("vesk") + " " + italic("command") + " [" + italic("arguments") +
           "]\n.br\n" + bold("vesk help") + " [" + italic("command") + "]\n.br\n" + bold("vesk") +
           " " + italic("command") + " " + bold("--help") + "\n";
    out += ".SH DESCRIPTION\n" + paragraphs(closing());
    out += ".PP\n" +
           roff(
               "An option or a word a command does not take is refused. "
               "\"vesk --help\" and \"vesk --version\" are \"vesk help\" and "
               "\"vesk version\".") +
           "\n";
    out += ".SH COMMANDS\n";
    for (const Command& command : commandTable()) {
        // Leaves out the same commands as the completion lists do, so internal words stay off the
        // page.
        if (command.hidden || command.word().starts_with('-')) continue;
        out += commandSection(command);
    }
    out += entries("ENVIRONMENT", kEnvironment);
    out += entries("FILES", kFiles);
    out += entries("EXIT STATUS", kExitStatus);
    return out;
}

Status printManualPage(Context& ctx, const commands::CommandLine& args) {
    const commands::Args words = commands::operands(args.words());
    // The date is optional: without a word it is empty, passes the check below and leaves the
    // page's date field empty.
    const std::string date = words.empty() ? "" : words.front();
    // Lets only digits and dashes through to the quoted date in the .TH line.
    if (!date.empty() && !isDate(date)) {
        return fail(format("the date %s must read YYYY-MM-DD", quote(date).c_str()));
    }
    ctx.io.out << manualPage(ctx.run.version, date);
    return {};
}

}  // namespace vesk::entry
