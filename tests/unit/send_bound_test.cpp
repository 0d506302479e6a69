#include "api/send_bound.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vesk::api {
namespace {

// A TCP connection over loopback whose receiving end never reads.
struct QuietPeer {
    int listener = -1, sender = -1, receiver = -1;
    QuietPeer() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    bool connect() {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
            ::connect(sender, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            return false;
        }
        receiver = ::accept(listener, nullptr, nullptr);
        return receiver >= 0 && ::fcntl(sender, F_SETFL, O_NONBLOCK) == 0;
    }
    // What the system takes from the sender before it has to wait for the peer.
    std::int64_t taken() const {
        std::vector<char> piece(64 << 10, 'x');
        std::int64_t total = 0;
        for (int stalls = 0; stalls < 3;) {
            ssize_t n = ::send(sender, piece.data(), piece.size(), MSG_NOSIGNAL);
            if (n > 0) {
                total += n;
                stalls = 0;
            } else if (n < 0 && errno == EAGAIN) {
                ++stalls;  // the acknowledgements of what went may still make room
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                break;
            }
        }
        return total;
    }
    ~QuietPeer() {
        for (int fd : {listener, sender, receiver}) {
            if (fd >= 0) ::close(fd);
        }
    }
};

TEST(SendBound, TheSystemHoldsNoMoreThanItSaysForAPeerThatDoesNotRead) {
    // Unbounded, a socket takes megabytes at once: the rate of what the uploader reads then says
    // nothing of the link for the first seconds.
    QuietPeer unbounded;
    ASSERT_TRUE(unbounded.connect());
    const std::int64_t atOnce = unbounded.taken();

    QuietPeer bounded;
    auto held = boundUnsent(bounded.sender);
    ASSERT_TRUE(held) << "the socket refused the bound";
    ASSERT_TRUE(bounded.connect());
    const std::int64_t taken = bounded.taken();
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, *held);
    EXPECT_GT(atOnce, *held) << "unbounded, the socket took no more than the bound allows";
}

}  // namespace
}  // namespace vesk::api
