#include "os/letter_case.hpp"

namespace vesk::os {

// NTFS and git for Windows (core.ignorecase) both take Secrets and secrets for one name.
const LetterCase kNameCase = LetterCase::Ignore;

}  // namespace vesk::os
