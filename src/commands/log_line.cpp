/*
 * Writes one log line in the chosen style: text passes through printable, while JSON takes the
 * line as it came and leaves escaping to the writer.
 */
#include "commands/log_line.hpp"

#include "base/quote.hpp"
#include "commands/json_output.hpp"

namespace vesk::commands {

void printLogLine(std::ostream& out, std::string_view line, LogFormat style) {
    if (style == LogFormat::Text) {
        out << printable(line) << '\n';
        return;
    }
    json::Ordered o = json::Ordered::object();
    o["line"] = line;
    printJson(out, o);
}

}  // namespace vesk::commands
