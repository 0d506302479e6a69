#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "update/download_file.hpp"

namespace vesk::update {

// The download's file is this prefix and six random letters or digits, beside the executable.
inline constexpr std::string_view kDownloadPrefix = ".vesk-update-";
// The whole download, redirects included, must be done within this time.
inline constexpr std::chrono::seconds kDownloadTimeout{600};

// Release files are read up to this size; a longer body is cut there and cannot match its digest.
inline constexpr std::uint64_t kMaxDownload = 200ull << 20;

// Fetches the release file at `address` (https only) into a new file in `folder` and checks it
// against its published SHA-256 `digest`. Returns the verified file, still to be published; on
// error no file of its making is left behind.
Result<DownloadFile> download(Context& ctx, std::string_view address, std::string_view digest,
                              const std::filesystem::path& folder);

}  // namespace vesk::update
