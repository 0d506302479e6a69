/*
 * Supplies one fixed phrase naming sudo, which download.cpp puts after "vesk cannot write to".
 */
#include "update/admin_hint.hpp"

namespace vesk::update {

std::string_view adminHint() {
    return "run vesk update as an administrator (sudo vesk update)";
}

}  // namespace vesk::update
