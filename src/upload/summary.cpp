/*
 * Builds the summary from figures the caller has already gathered, with the byte total made
 * readable by human and the second line dropped when the map is empty.
 */
#include "upload/summary.hpp"

#include "base/format.hpp"
#include "upload/human.hpp"
#include "upload/left_out.hpp"

namespace vesk::upload {

std::string readyLines(std::size_t files, std::int64_t total, std::string_view project,
                       const std::map<std::string, int>& leftOut) {
    // The view is copied into a string because %s reads up to a null character, which a
    // string_view does not promise.
    std::string out = format("\nReady to upload %zu files (%s) to %s.\n", files,
                             upload::human(total).c_str(), std::string(project).c_str());
    if (!leftOut.empty()) {
        out += "Left out (the platform installs and builds them, or they are private): " +
               leftOutList(leftOut) + '\n';
    }
    return out;
}

}  // namespace vesk::upload
