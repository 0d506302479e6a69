#pragma once

#include <ostream>
#include <string_view>

namespace vesk::commands {

// How log output is written: lines of text cleaned for the terminal, or one JSON object per line
// (--json) that keeps the text as the service sent it.
enum class LogFormat { Text, JsonLines };

// One log line: the text without control characters, or {"line": "..."}.
void printLogLine(std::ostream& out, std::string_view line, LogFormat style);

}  // namespace vesk::commands
