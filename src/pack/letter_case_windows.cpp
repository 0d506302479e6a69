#include "pack/letter_case.hpp"

namespace vesk::pack {

// NTFS and git for Windows (core.ignorecase) both take Secrets and secrets for one name.
const LetterCase kNameCase = LetterCase::Ignore;

}  // namespace vesk::pack
