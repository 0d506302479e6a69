#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// A folder of release files (what `make dist` writes) served as the release host: SHA256SUMS
// names the files and their digests, each file is named vesk-OS-ARCH (.exe on Windows).
namespace vesk::local {

// The files SHA256SUMS lists, name to lower-case hexadecimal digest; empty when it is missing.
std::map<std::string, std::string> releaseSums(const std::filesystem::path& dir);

// The file that serves OS and ARCH.
std::string releaseName(const std::string& os, const std::string& arch);

// The version answer for a client of `asking` on OS/ARCH: `latest` with the asset of that
// system (its address below `root`) when the folder has one, outdated unless it is the latest.
nlohmann::json releaseAnswer(const std::filesystem::path& dir, const std::string& latest,
                             const std::string& root, const std::string& os,
                             const std::string& arch, const std::string& asking);

}  // namespace vesk::local
