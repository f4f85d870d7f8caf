#include "serial/reconnect.h"

#include "core/monitor.h"
#include "core/startup.h"

#include <exception>
#include <utility>

namespace thermavik::serial {

Reconnect::Reconnect(core::Monitor& m, Presence present, Reporter report)
    : m_(m), present_(std::move(present)), report_(std::move(report)) {}

void Reconnect::attach() {
    m_.MSComm1.OnDeviceGone = [this] { deviceGone(); };
    // Ahead of the tick, so that the tick after the device came back finds the port open.
    std::function<void()> supervision = std::move(m_.window.Timer1.onTimer);
    m_.window.Timer1.onTimer = [this, supervision = std::move(supervision)] {
        tick();
        if (supervision) {
            supervision();
        }
    };
}

std::string Reconnect::portText() const {
    return "COM" + std::to_string(number_) + " (" + device_ + ")";
}

void Reconnect::deviceGone() {
    wait(" to come back", " is back; the port is open again");
}

void Reconnect::startupEnded() {
    const core::CommPort& port = m_.MSComm1;
    if (port.portOpen() || port.deviceName().empty()) {
        return;
    }
    if (!present_(port.deviceName())) {
        wait(" to appear", " appeared; the port is open");
        return;
    }
    // There but not to be had (another program holds it): tried again at every tick. The
    // start-up said why; a reason that changes is said again.
    wait(" to be free", " is free; the port is open");
    startupFailureSaid_ = true;
}

void Reconnect::wait(const std::string& waitingFor, const std::string& opened) {
    waiting_ = true;
    number_ = m_.MSComm1.commPort();
    device_ = m_.MSComm1.deviceName();
    lastFailure_.clear();
    startupFailureSaid_ = false;
    opened_ = opened;
    report_("waiting for " + portText() + waitingFor);
}

void Reconnect::tick() {
    if (!waiting_) {
        return;
    }
    core::CommPort& port = m_.MSComm1;
    if (port.portOpen() || port.commPort() != number_ || m_.state.PortNumber != number_) {
        waiting_ = false; // a pick took over
        return;
    }
    if (!present_(device_)) {
        return;
    }
    try {
        core::OpenPortForBoard(m_);
        waiting_ = false;
        report_(portText() + opened_);
    } catch (const std::exception& e) {
        // Back and gone again, or not ready yet: tried again at the next tick, said once.
        if (const std::string failure = e.what(); failure != lastFailure_) {
            if (!startupFailureSaid_) {
                report_(failure + "; trying again while it is there");
            }
            lastFailure_ = failure;
        }
        startupFailureSaid_ = false;
    }
}

} // namespace thermavik::serial
