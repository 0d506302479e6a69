#pragma once

// Where this build put the programs under test, and where the checkout is. Defined in one source
// that the build writes, so that the same tests built in another checkout differ only there and
// a compiler cache serves every other source.
namespace vesk::testing {

extern const char* const kVeskBinary;
extern const char* const kSourceDir;
extern const char* const kPromptProbe;
extern const char* const kSetupProbe;
extern const char* const kWindowsBinary;

}  // namespace vesk::testing
