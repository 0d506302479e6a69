/*
 * Looks up records by id, scanning the vector from the front.
 */
#include "state.hpp"

namespace vesk::local {

namespace {

// Null when nothing matches. Adding to the vector can invalidate the returned pointer.
template <class T>
T* byId(std::vector<T>& items, const std::string& id) {
    for (auto& item : items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

}  // namespace

AppRecord* State::app(const std::string& id) { return byId(apps, id); }
DeploymentRecord* State::deployment(const std::string& id) { return byId(deployments, id); }
DatabaseRecord* State::database(const std::string& id) { return byId(databases, id); }

}  // namespace vesk::local
