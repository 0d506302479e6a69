#pragma once

namespace vesk::os {

// How names and .gitignore patterns compare: byte for byte, or without regard to letter case.
enum class LetterCase { Exact, Ignore };

// As this system's file system and git compare names: exactly on Linux; without regard to
// letter case on Windows, where `Secrets/` names the folder secrets and `*.PEM` the file
// server.pem.
extern const LetterCase kNameCase;

}  // namespace vesk::os
