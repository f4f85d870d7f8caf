#include "os/service_notify.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace thermavik::os {

namespace {

// A whole decimal number, or nothing.
bool Number(const char* text, long long& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    const std::string_view digits(text);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

} // namespace

ServiceManager ServiceManagerOf(const Getenv& getenv) {
    const auto variable = [&getenv](const char* name) { return getenv ? getenv(name) : nullptr; };
    ServiceManager manager;
    if (const char* socket = variable("NOTIFY_SOCKET")) {
        manager.socket = socket;
    }
    long long usec = 0;
    long long pid = 0;
    const char* watchdogPid = variable("WATCHDOG_PID");
    const bool forThisProcess =
        watchdogPid == nullptr || (Number(watchdogPid, pid) && pid == ::getpid());
    if (Number(variable("WATCHDOG_USEC"), usec) && usec > 0 && forThisProcess) {
        manager.watchdog = std::chrono::microseconds(usec);
    }
    return manager;
}

ServiceNotifier::ServiceNotifier(ServiceManager manager, std::chrono::milliseconds tick,
                                 Reporter report)
    : manager_(std::move(manager)), tick_(tick), report_(std::move(report)) {
    if (manager_.socket.empty()) {
        return;
    }
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        report_("cannot notify the service manager: " + std::string(std::strerror(errno)));
        failureSaid_ = true;
    }
}

ServiceNotifier::~ServiceNotifier() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ServiceNotifier::send(std::string_view message) {
    if (fd_ < 0) {
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = manager_.socket;
    if (name.size() >= sizeof address.sun_path || (name[0] != '/' && name[0] != '@')) {
        if (!std::exchange(failureSaid_, true)) {
            report_("cannot notify the service manager at " + name + ": not a socket's name");
        }
        return;
    }
    name.copy(address.sun_path, name.size());
    if (name[0] == '@') {
        address.sun_path[0] = '\0'; // the abstract namespace: the name is not a file
    }
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
    // Never waits: a manager too busy to take it misses one message, the loop goes on.
    const ssize_t sent = ::sendto(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    if (sent < 0 && !std::exchange(failureSaid_, true)) {
        report_("cannot notify the service manager at " + name + ": " + std::strerror(errno));
    } else if (sent >= 0) {
        failureSaid_ = false;
    }
}

} // namespace thermavik::os
