#pragma once

#include <functional>
#include <string>

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::serial {

// Opens a port again once the device that went away from under it is back, with the
// start-up's settings, checked before every supervision tick; and likewise a port whose device
// was not there yet at the start (a monitor started at boot before the adapter), or that was
// there but held by another program. A pick of a port in the meantime takes over: the monitor
// then waits for nothing.
class Reconnect {
public:
    using Presence = std::function<bool(const std::string& device)>;
    using Reporter = std::function<void(const std::string&)>;

    Reconnect(core::Monitor& m, Presence present, Reporter report);
    Reconnect(const Reconnect&) = delete;
    Reconnect& operator=(const Reconnect&) = delete;

    // Binds it to the port's OnDeviceGone and ahead of the supervision tick.
    void attach();

    void deviceGone();
    // After the start-up: waits for the port's device when it is not there yet, or for the
    // port to be free when it is there and did not open.
    void startupEnded();
    void tick();
    bool waiting() const { return waiting_; }

private:
    std::string portText() const;
    // Waits for the port's device; `opened` is said once it is open.
    void wait(const std::string& waitingFor, const std::string& opened);

    core::Monitor& m_;
    Presence present_;
    Reporter report_;
    bool waiting_ = false;
    int number_ = 0;
    std::string device_;
    std::string lastFailure_;
    bool startupFailureSaid_ = false; // the next failure is the one the start-up said
    std::string opened_;
};

} // namespace thermavik::serial
