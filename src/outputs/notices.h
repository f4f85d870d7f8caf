#pragma once

#include "app/monitor_observer.h"
#include "app/shown_link.h"
#include "core/translate.h"
#include "outputs/sample.h"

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

// Turns the monitor's changes of alarm and link state into notices: one when a high or low
// alarm starts and one when it ends, one when a link fault (silence, lost markers, failing
// checksums, a closed port) starts and one when it ends. A change from one alarm or fault to
// another is one notice, of the new one; what changes nothing (the blink ticks, frame after
// frame in the same state) gives none. The link is judged as the supervision tick (or the
// start-up) left it, as the record and the messages judge it.
class Notices : public app::MonitorObserver {
public:
    using Sink = std::function<void(const Notice&)>;

    explicit Notices(Sink sink, core::Translate translate = core::English);

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override;

private:
    Notice alarmNotice(const core::Monitor& m, Alarm alarm) const;
    Notice linkNotice(const core::Monitor& m, Link link) const;

    Sink sink_;
    core::Translate translate_;
    app::ShownLink link_;
    // What the last notices told; the run starts from a good link and no alarm.
    Link toldLink_ = Link::Ok;
    Alarm toldAlarm_ = Alarm::None;
};

} // namespace thermavik::outputs
