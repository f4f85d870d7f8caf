#pragma once

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::app {

// Which handler has just run.
enum class MonitorEvent { Load, Receive, Flush, Supervision, PortPicked, Click, LimitsChanged };

// Something that follows the monitor from outside the window (a record, a publisher): it is
// told after every handler, with the monitor as the handler left it, and changes nothing.
class MonitorObserver {
public:
    virtual ~MonitorObserver() = default;
    virtual void afterEvent(const core::Monitor& monitor, MonitorEvent event) = 0;
};

} // namespace thermavik::app
