/*
 * Sets names to compare byte for byte on POSIX systems.
 */
#include "os/letter_case.hpp"

namespace vesk::os {

const LetterCase kNameCase = LetterCase::Exact;

}  // namespace vesk::os
