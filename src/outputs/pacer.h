#pragma once

#include "app/monitor_observer.h"
#include "outputs/sample.h"

#include <chrono>
#include <optional>
#include <vector>

namespace thermavik::outputs {

// Picks from the monitor's events the samples an output keeps: the last reading of each
// interval (intervals counted from the epoch, so they fall on whole seconds), and a sample at
// every change of alarm or link state, so that no change is missed. An interval of 0 keeps
// every reading. The link state is taken as the supervision tick (or the start-up) left it.
class Pacer {
public:
    explicit Pacer(std::chrono::milliseconds interval) : interval_(interval) {}

    // Appends to `due` the samples this event makes due, oldest first.
    void afterEvent(const core::Monitor& m, app::MonitorEvent event, Clock::time_point now,
                    std::vector<Sample>& due);

    // The end of the run: the reading of the unfinished interval is due too.
    void finish(std::vector<Sample>& due);

    // The link state as last judged; nullopt before the start-up.
    std::optional<Link> link() const { return link_; }

private:
    std::chrono::milliseconds interval_;
    std::optional<Link> link_;
    std::optional<Link> keptLink_;
    std::optional<Alarm> keptAlarm_;
    std::optional<Sample> pending_; // the last reading of the interval so far
    Clock::time_point pendingEnd_;
};

} // namespace thermavik::outputs
