#include "update/update_state.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "api/config.hpp"

namespace vesk::update {

namespace {

void readTime(const json::Value& object, std::string_view key, Time& out) {
    std::string text;
    if (!json::field(object, key, text) || text.empty()) return;
    if (auto time = parseTime(text)) out = *time;
}

}  // namespace

std::filesystem::path statePath(Context& ctx) {
    auto config = api::configPath(ctx);
    if (!config) return {};
    return config->parent_path() / "update.json";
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

Status writeState(const std::filesystem::path& path, std::string_view text) {
#if defined(_WIN32)
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) ||
        !file.flush()) {
        return fail("cannot write " + path.string());
    }
    return {};
#else
    // Never waits for a reader of a named pipe put in the state's place.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return fail(path.string() + ": " + std::generic_category().message(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path.string() + ": not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            return fail(path.string() + ": " + std::generic_category().message(code));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return fail(path.string() + ": " + std::generic_category().message(errno));
    return {};
#endif
}

}  // namespace vesk::update
