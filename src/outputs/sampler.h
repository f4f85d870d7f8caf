#pragma once

#include "app/monitor_observer.h"
#include "app/settled_alarm.h"
#include "app/shown_link.h"
#include "outputs/sample.h"

#include <chrono>
#include <optional>
#include <vector>

namespace thermavik::outputs {

// Picks from the monitor's events the samples an output keeps: the last reading of each
// interval (intervals that end on whole seconds of the wall clock, timed by the monotonic one),
// and a sample at every change of alarm or link state, so that no change is missed. An
// interval of 0 keeps every reading. The link state is taken as the supervision tick (or the
// start-up) left it, the alarm as SettledAlarm judges it. Every sample carries the newest
// reading so far.
class Sampler {
public:
    // `refresh`: after this long without a sample, the state as it stands is due again, so that
    // a reader can tell a silent board from a stalled monitor; 0 never.
    explicit Sampler(std::chrono::milliseconds interval,
                     std::chrono::milliseconds refresh = std::chrono::milliseconds(0),
                     double hysteresis = app::kDefaultHysteresis)
        : interval_(interval), refresh_(refresh), alarm_(hysteresis) {}

    // Appends to `due` the samples this event makes due, oldest first.
    void afterEvent(const core::Monitor& m, app::MonitorEvent event, app::Moment now,
                    std::vector<Sample>& due);

    // The end of the run: the reading of the unfinished interval is due too.
    void finish(std::vector<Sample>& due);

    // The link state as last judged; nullopt before the start-up.
    std::optional<ui::LinkState> link() const { return link_.link(); }

private:
    void pick(const core::Monitor& m, bool reading, app::Moment now, std::vector<Sample>& due);
    Sample sample(const core::Monitor& m, app::Moment now, bool reading);
    void fill(const core::Monitor& m, app::Moment now, bool reading, Sample& s);
    void flushPending(std::vector<Sample>& due);

    std::chrono::milliseconds interval_;
    std::chrono::milliseconds refresh_;
    app::ShownLink link_;
    app::SettledAlarm alarm_;
    std::optional<ui::LinkState> keptLink_;
    std::optional<app::Alarm> keptAlarm_;
    std::optional<Sample> pending_; // the last reading of the interval so far
    app::SteadyClock::time_point pendingEnd_;
    app::SteadyClock::time_point lastDue_;
    std::optional<Reading> lastReading_;
};

// Lets at most one sample through in `every`: of those offered meanwhile the newest, marked as a
// change when any of them was one. A state that changes faster than that (a link fault that
// comes and goes) so goes out once in `every`, the newest state each time, and the last change
// is held back no longer than `every` and the next event.
class Throttle {
public:
    explicit Throttle(std::chrono::milliseconds every) : every_(every) {}

    // Replaces `samples` (the ones due now, oldest first) with those to send now: one or none.
    void pass(std::vector<Sample>& samples, app::SteadyClock::time_point now);
    // The end of the run: the sample held back is due too.
    void finish(std::vector<Sample>& samples);

private:
    // Takes the samples offered into held_.
    void hold(std::vector<Sample>& samples);

    std::chrono::milliseconds every_;
    std::optional<Sample> held_;
    std::optional<app::SteadyClock::time_point> next_; // when the next sample may go
};

} // namespace thermavik::outputs
