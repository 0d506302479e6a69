/*
 * Keeps letter case significant in names here: "Build" and "build" differ.
 */
#include "pack/letter_case.hpp"

namespace vesk::pack {

const LetterCase kNameCase = LetterCase::Exact;

}  // namespace vesk::pack
