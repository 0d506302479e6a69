/*
 * Describes a folder of release files to clients that ask for the newest version. releaseAnswer
 * builds the file name for the client's system and looks it up in the digests read from
 * SHA256SUMS. That list is read again on each call, so a refilled folder is noticed without a
 * restart.
 */
#include "release_host.hpp"

#include <fstream>
#include <sstream>

namespace vesk::local {

std::map<std::string, std::string> releaseSums(const std::filesystem::path& dir) {
    std::map<std::string, std::string> sums;
    std::ifstream in(dir / "SHA256SUMS");
    std::string line;
    while (std::getline(in, line)) {
        // sha256sum writes the digest, a space, a space or '*' (binary mode), then the name.
        if (line.size() < 67 || line[64] != ' ') continue;
        // The name starts at 66, after 64 digits and two separators; the length check above
        // guarantees it at least one character.
        std::string name = line.substr(66);
        // Such names would lead to something other than a file directly in the folder.
        if (name.find('/') != std::string::npos || name == "." || name == "..") continue;
        sums[name] = line.substr(0, 64);
    }
    return sums;
}

std::string releaseName(const std::string& os, const std::string& arch) {
    return "vesk-" + os + "-" + arch + (os == "windows" ? ".exe" : "");
}

nlohmann::json releaseAnswer(const std::filesystem::path& dir, const std::string& latest,
                             const std::string& root, const std::string& os,
                             const std::string& arch, const std::string& asking) {
    auto sums = releaseSums(dir);
    std::string name = releaseName(os, arch);
    // Stays null when the folder has no file for this system; the version is still answered.
    nlohmann::json asset = nullptr;
    if (auto it = sums.find(name); it != sums.end()) {
        asset = {{"url", root + "/releases/" + name}, {"sha256", it->second}};
    }
    return {
        {"latest",
         {{"version", latest}, {"notes", "Served from " + dir.string() + "."}, {"asset", asset}}},
        {"current", {{"status", asking == latest ? "ok" : "outdated"}, {"message", ""}}},
        {"announcement", nullptr}};
}

}  // namespace vesk::local
