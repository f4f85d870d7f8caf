#pragma once

#include "os/environment.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace thermavik::os {

// What a service manager that started the program asks of it, from NOTIFY_SOCKET,
// WATCHDOG_USEC and WATCHDOG_PID.
struct ServiceManager {
    std::string socket; // a path, or "@name" in the abstract namespace; empty: nobody listens
    std::chrono::microseconds watchdog{0}; // 0: no watchdog, or one meant for another process
};

ServiceManager ServiceManagerOf(const Getenv& getenv);

// Tells the service manager how the program is doing, one datagram a message on its socket:
// READY=1 once it is running, WATCHDOG=1 from the supervision tick while it runs, STOPPING=1 at
// the end. Does nothing where no manager listens (and on Windows). A failure to send is said
// once, until a message goes through again.
class ServiceNotifier {
public:
    using Clock = std::chrono::steady_clock;
    using Reporter = std::function<void(const std::string&)>;

    // `tick` is how often tick() is called.
    ServiceNotifier(ServiceManager manager, std::chrono::milliseconds tick, Reporter report);
    ~ServiceNotifier();
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;

    void ready(Clock::time_point now);
    // About every half of the watchdog's time: at the last tick before half of it has passed
    // since the last message, so that a late tick still comes well before the time is up.
    void tick(Clock::time_point now);
    void stopping();

private:
    void send(std::string_view message);

    ServiceManager manager_;
    std::chrono::milliseconds tick_;
    Reporter report_;
    int fd_ = -1;
    Clock::time_point last_{};
    bool failureSaid_ = false;
};

} // namespace thermavik::os
