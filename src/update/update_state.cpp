/*
 * Turns the remembered state into JSON and back, and places its file beside the configuration
 * file. Reading is lenient: text that is not a JSON object gives an empty state, which makes the
 * caller ask the service again. Writing puts out all the keys, with the zero time or null where
 * there is no value.
 */
#include "update/update_state.hpp"

#include "api/config.hpp"

namespace vesk::update {

namespace {

void readTime(const json::Value& object, std::string_view key, Time& out) {
    std::string text;
    // A missing, empty or unreadable time leaves out as it was, which for decodeState means none.
    if (!json::field(object, key, text) || text.empty()) return;
    if (auto time = parseTime(text)) out = *time;
}

}  // namespace

std::filesystem::path statePath(Context& ctx) {
    auto config = api::configPath(ctx);
    if (!config) return {};
    return config->parent_path() / u8"update.json";
}

updateState decodeState(std::string_view text) {
    updateState state;
    auto v = json::parse(text);
    if (!v || !v->is_object()) return state;
    readTime(*v, "checked_at", state.CheckedAt);
    (void)json::field(*v, "checked_by", state.CheckedBy);
    if (const json::Value* info = json::member(*v, "info"); info != nullptr && info->is_object()) {
        // Whatever of the answer could be read is used.
        versionInfo read;
        (void)readJson(*info, read);
        // Set even when readJson stopped early; the members it did not reach keep their defaults.
        state.Info = std::move(read);
    }
    readTime(*v, "notified_at", state.NotifiedAt);
    (void)json::field(*v, "seen_announcement", state.SeenNotice);
    return state;
}

std::string encodeState(const updateState& state) {
    json::Ordered o = json::Ordered::object();
    o["checked_at"] = formatTime(state.CheckedAt);
    o["checked_by"] = state.CheckedBy;
    o["info"] = state.Info ? toJson(*state.Info) : json::Ordered(nullptr);
    o["notified_at"] = formatTime(state.NotifiedAt);
    o["seen_announcement"] = state.SeenNotice;
    return json::write(o);
}

}  // namespace vesk::update
