#include "commands/query_input.hpp"

namespace vesk::commands {

Result<std::string> readQuery(std::istream& in) {
    std::string text;
    char chunk[16 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxPipedQuery) {
            return fail("the query on standard input is over 1 MiB: send a shorter one");
        }
    }
    if (in.bad()) return fail("could not read the query from standard input");
    // "echo SELECT 1 |" ends the query with a line end that the words on a command line lack.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

}  // namespace vesk::commands
