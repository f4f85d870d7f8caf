#pragma once

#include "app/monitor_observer.h"
#include "app/settled_alarm.h"
#include "app/shown_link.h"
#include "core/translate.h"
#include "outputs/sample.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace thermavik::outputs {

// A desktop notice: a title, a line under it, and whether it asks for attention (the start
// of an alarm or a fault) or only tells (their end).
struct Notice {
    std::string title;
    std::string body;
    bool urgent = false;
    bool operator==(const Notice&) const = default;
};

// How long a state must hold before its notice goes, unless told otherwise.
inline constexpr std::chrono::milliseconds kDefaultNotifyAfter{10'000};

struct NoticeRules {
    double hysteresis = app::kDefaultHysteresis; // of the alarm (SettledAlarm)
    std::chrono::milliseconds notifyAfter = kDefaultNotifyAfter;
};

// Turns the monitor's changes of alarm, sensor and link state into notices: one when a high or
// low alarm (as SettledAlarm judges it) starts and one when it ends, one when the sensor
// reports an error, one when a link fault (silence, lost markers, failing checksums, a closed
// port) starts and one when it ends. A notice goes only once its state held for
// `notifyAfter`: a state that flips back within that time tells nothing, and a change from one
// alarm or fault to another is one notice, of the new one. After a sensor error, the
// temperature is normal again (or in alarm) only with a reading of the working sensor. The
// link is judged as the supervision tick (or the start-up) left it, as the record and the
// messages judge it; the time is the monotonic clock's, read at every event (the supervision
// tick comes twice a second).
class Notices : public app::MonitorObserver {
public:
    using Sink = std::function<void(const Notice&)>;

    explicit Notices(Sink sink, core::Translate translate = core::English, NoticeRules rules = {},
                     app::Clocks clocks = {});

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override;

private:
    // What the temperature notices tell: an alarm, none, or a sensor that reports an error.
    enum class Told { None, High, Low, SensorError };

    void followTemperature(const core::Monitor& m, app::MonitorEvent event,
                           app::SteadyClock::time_point now);
    Notice temperatureNotice(const core::Monitor& m, Told told) const;
    Notice linkNotice(const core::Monitor& m, ui::LinkState link) const;

    Sink sink_;
    core::Translate translate_;
    NoticeRules rules_;
    app::Clocks clocks_;
    app::ShownLink link_;
    app::SettledAlarm alarm_;
    // The states as they stand, since when, and what the last notices told; the run starts
    // from a good link and no alarm.
    ui::LinkState linkNow_ = ui::LinkState::Ok;
    app::SteadyClock::time_point linkSince_;
    ui::LinkState toldLink_ = ui::LinkState::Ok;
    Told temperature_ = Told::None;
    std::string temperatureText_; // the reading that began it
    app::SteadyClock::time_point temperatureSince_;
    Told toldTemperature_ = Told::None;
};

} // namespace thermavik::outputs
