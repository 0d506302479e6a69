#include "base/version.hpp"

namespace vesk {

const char kVersion[] = VESK_VERSION;

}  // namespace vesk
