#include "outputs/notices.h"

#include "core/monitor.h"

#include <utility>

namespace thermavik::outputs {

using core::Fill;

Notices::Notices(Sink sink, core::Translate translate)
    : sink_(std::move(sink)), translate_(std::move(translate)) {}

void Notices::afterEvent(const core::Monitor& m, app::MonitorEvent event) {
    const std::optional<Link>& link = link_.follow(m, event);
    if (!link) {
        return; // nothing is known before the start-up
    }
    if (*link != toldLink_) {
        toldLink_ = *link;
        sink_(linkNotice(m, toldLink_));
    }
    if (const Alarm alarm = AlarmOf(m); alarm != toldAlarm_) {
        toldAlarm_ = alarm;
        sink_(alarmNotice(m, alarm));
    }
}

Notice Notices::alarmNotice(const core::Monitor& m, Alarm alarm) const {
    const core::MonitorState& s = m.state;
    const core::Translate& translate = translate_;
    switch (alarm) {
    case Alarm::High:
        return {translate("Notices", "High temperature alarm"),
                Fill(translate("Notices", "%1 ℃, at or above the upper limit of %2 ℃"),
                     {s.CurTempText, s.UpperLimitText}),
                true};
    case Alarm::Low:
        return {translate("Notices", "Low temperature alarm"),
                Fill(translate("Notices", "%1 ℃, at or below the lower limit of %2 ℃"),
                     {s.CurTempText, s.LowerLimitText}),
                true};
    case Alarm::None:
        break;
    }
    return {translate("Notices", "Temperature normal again"),
            Fill(translate("Notices", "%1 ℃, between the limits of %2 ℃ and %3 ℃"),
                 {s.CurTempText, s.LowerLimitText, s.UpperLimitText}),
            false};
}

Notice Notices::linkNotice(const core::Monitor& m, Link link) const {
    const std::string port = "COM" + std::to_string(m.state.PortNumber);
    const core::Translate& translate = translate_;
    switch (link) {
    case Link::Timeout:
        return {translate("Notices", "Link broken"),
                Fill(translate("Notices", "No data from the board on %1 for 4 seconds"), {port}),
                true};
    case Link::Sync:
        return {translate("Notices", "Communication error"),
                Fill(translate("Notices", "The data on %1 keeps missing the frame marker"), {port}),
                true};
    case Link::Checksum:
        return {translate("Notices", "Communication error"),
                Fill(translate("Notices", "The frames on %1 keep failing their checksums"), {port}),
                true};
    case Link::Closed:
        return {translate("Notices", "Link broken"),
                m.state.PortNumber == 0 ? translate("Notices", "No port is open")
                                        : Fill(translate("Notices", "%1 is not open"), {port}),
                true};
    case Link::Ok:
        break;
    }
    return {translate("Notices", "Link restored"),
            Fill(translate("Notices", "The board's data arrives on %1 again"), {port}), false};
}

} // namespace thermavik::outputs
