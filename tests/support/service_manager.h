#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace thermavik::testing {

// The service manager's end of the notify socket: a datagram socket bound to a path, or to a
// name in the abstract namespace when the name starts with '@', as NOTIFY_SOCKET gives it.
class ServiceManagerSocket {
public:
    explicit ServiceManagerSocket(std::string name) : name_(std::move(name)) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (name_[0] == '@') {
            address.sun_path[0] = '\0';
        }
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + name_.size());
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            throw std::runtime_error("cannot bind a unix datagram socket to " + name_);
        }
    }
    ~ServiceManagerSocket() {
        ::close(fd_);
        if (name_[0] == '/') {
            ::unlink(name_.c_str());
        }
    }
    ServiceManagerSocket(const ServiceManagerSocket&) = delete;
    ServiceManagerSocket& operator=(const ServiceManagerSocket&) = delete;

    const std::string& name() const { return name_; }

    // The next message, waiting for it at most `deadlineMs`; nothing when none came.
    std::optional<std::string> next(int deadlineMs = 0) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, deadlineMs) != 1) {
            return std::nullopt;
        }
        char bytes[4096];
        const ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
        return n < 0 ? std::nullopt : std::optional<std::string>(std::string(bytes, n));
    }

    // Every message waiting now.
    std::vector<std::string> waiting() const {
        std::vector<std::string> messages;
        while (const auto m = next()) {
            messages.push_back(*m);
        }
        return messages;
    }

private:
    std::string name_;
    int fd_ = -1;
};

} // namespace thermavik::testing
