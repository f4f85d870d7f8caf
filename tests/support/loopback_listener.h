#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace thermavik::testing {

// A TCP socket listening on 127.0.0.1 at a port the system picks: what a broker of a test
// stands on when it is not mosquitto.
class LoopbackListener {
public:
    LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_TRUE(::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::listen(socket_, 64) == 0 &&
                    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &size) == 0);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackListener() { ::close(socket_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int socket() const { return socket_; }
    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

} // namespace thermavik::testing
