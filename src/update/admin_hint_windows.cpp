#include "update/admin_hint.hpp"

namespace vesk::update {

// There is no sudo here: an elevated console is how a program gets to write under
// "Program Files".
std::string_view adminHint() {
    return "run it from a console opened as administrator";
}

}  // namespace vesk::update
