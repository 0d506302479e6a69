/*
 * Turns the text of a .env file into a map of upper-case names and their values. `readDotenv`
 * walks the text line by line through views into it, filters names with `variableName` and cleans
 * values with `unquote`; storing them in the map copies them, so the result does not depend on the
 * text.
 */
#include "create/dotenv.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/format.hpp"
#include "base/read_file.hpp"
#include "base/unicode.hpp"

namespace vesk::create {

namespace {

std::string upper(std::string_view ascii) {
    std::string out(ascii);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Text inside matching quotes is kept as it is, even a " #". Unquoted, `a #b` gives `a`, while
// `a#b` stays whole because a note needs a space before it.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        return value.substr(1, value.size() - 2);
    }
    if (auto note = value.find(" #"); note != std::string_view::npos) {
        return trimSpace(value.substr(0, note));
    }
    return value;
}

}  // namespace

bool variableName(std::string_view name) {
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (name.empty() || !letter(name.front())) return false;
    for (char c : name.substr(1)) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

Result<Variables> readDotenv(const std::filesystem::path& path, std::size_t limit) {
    // Not through a link, and never a pipe or device: those would stall the setup.
    auto text = readWholeFile(path, limit);
    if (!text) return std::unexpected(text.error());

    Variables vars;
    std::string_view rest(*text);
    // Some editors begin the file with a UTF-8 byte-order mark; it is not part of the first name.
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    for (;;) {
        // On a last line without a line end, `end` is npos and the view takes all that remains;
        // the loop stops only after that line is handled.
        auto end = rest.find('\n');
        std::string_view line = trimSpace(rest.substr(0, end));
        if (line.starts_with("export ")) line = trimSpace(line.substr(7));
        // The first "=" splits the line, so `URL=a=b` gives the value `a=b`.
        auto eq = line.find('=');
        if (eq != std::string_view::npos && !line.starts_with('#')) {
            std::string name(trimSpace(line.substr(0, eq)));
            std::string_view value = trimSpace(line.substr(eq + 1));
            // Names are merged by upper case and the later line wins: `port=1` then `PORT=2`
            // leaves PORT as 2.
            if (variableName(name)) vars[upper(name)] = unquote(value);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return vars;
}

}  // namespace vesk::create
