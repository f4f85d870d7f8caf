#include "outputs/notices.h"

#include "core/monitor.h"

#include <utility>

namespace thermavik::outputs {

using core::Fill;

Notices::Notices(Sink sink, core::Translate translate, NoticeRules rules, app::Clocks clocks)
    : sink_(std::move(sink)), translate_(std::move(translate)), rules_(rules),
      clocks_(std::move(clocks)), alarm_(rules.hysteresis) {}

void Notices::afterEvent(const core::Monitor& m, app::MonitorEvent event) {
    const app::SteadyClock::time_point now = clocks_.steady();
    const std::optional<ui::LinkState>& link = link_.follow(m, event);
    if (!link) {
        return; // nothing is known before the start-up
    }
    if (*link != linkNow_) {
        linkNow_ = *link;
        linkSince_ = now;
    }
    if (linkNow_ != toldLink_ && now - linkSince_ >= rules_.notifyAfter) {
        toldLink_ = linkNow_;
        sink_(linkNotice(m, toldLink_));
    }
    followTemperature(m, event, now);
}

void Notices::followTemperature(const core::Monitor& m, app::MonitorEvent event,
                                app::SteadyClock::time_point now) {
    // Only a frame tells of the temperature; between frames it stands as the last one left it.
    if (event == app::MonitorEvent::Receive && m.chunkGaveReading) {
        Told state = Told::SensorError;
        if (m.state.SensorFault == core::kFalse) {
            const app::Alarm alarm = alarm_.follow(m, event);
            state = alarm == app::Alarm::High  ? Told::High
                    : alarm == app::Alarm::Low ? Told::Low
                                               : Told::None;
        }
        if (state != temperature_) {
            temperature_ = state;
            temperatureText_ = m.state.CurTempText;
            temperatureSince_ = now;
        }
    }
    if (temperature_ != toldTemperature_ && now - temperatureSince_ >= rules_.notifyAfter) {
        toldTemperature_ = temperature_;
        sink_(temperatureNotice(m, toldTemperature_));
    }
}

Notice Notices::temperatureNotice(const core::Monitor& m, Told told) const {
    const core::MonitorState& s = m.state;
    const core::Translate& translate = translate_;
    switch (told) {
    case Told::High:
        return {translate("Notices", "High temperature alarm"),
                Fill(translate("Notices", "%1 ℃, at or above the upper limit of %2 ℃"),
                     {temperatureText_, s.UpperLimitText}),
                true};
    case Told::Low:
        return {translate("Notices", "Low temperature alarm"),
                Fill(translate("Notices", "%1 ℃, at or below the lower limit of %2 ℃"),
                     {temperatureText_, s.LowerLimitText}),
                true};
    case Told::SensorError:
        // What the board sends in place of a temperature is no reading: none is named.
        return {translate("Notices", "Sensor error"),
                Fill(translate("Notices", "The board on %1 reports an error of its temperature "
                                          "sensor"),
                     {"COM" + std::to_string(s.PortNumber)}),
                true};
    case Told::None:
        break;
    }
    return {translate("Notices", "Temperature normal again"),
            Fill(translate("Notices", "%1 ℃, between the limits of %2 ℃ and %3 ℃"),
                 {temperatureText_, s.LowerLimitText, s.UpperLimitText}),
            false};
}

Notice Notices::linkNotice(const core::Monitor& m, ui::LinkState link) const {
    const std::string port = "COM" + std::to_string(m.state.PortNumber);
    const core::Translate& translate = translate_;
    switch (link) {
    case ui::LinkState::Timeout:
        return {translate("Notices", "Link broken"),
                Fill(translate("Notices", "No data from the board on %1 for 4 seconds"), {port}),
                true};
    case ui::LinkState::Sync:
        return {translate("Notices", "Communication error"),
                Fill(translate("Notices", "The data on %1 keeps missing the frame marker"), {port}),
                true};
    case ui::LinkState::Checksum:
        return {translate("Notices", "Communication error"),
                Fill(translate("Notices", "The frames on %1 keep failing their checksums"), {port}),
                true};
    case ui::LinkState::Closed:
        return {translate("Notices", "Link broken"),
                m.state.PortNumber == 0 ? translate("Notices", "No port is open")
                                        : Fill(translate("Notices", "%1 is not open"), {port}),
                true};
    case ui::LinkState::Ok:
        break;
    }
    return {translate("Notices", "Link restored"),
            Fill(translate("Notices", "The board's data arrives on %1 again"), {port}), false};
}

} // namespace thermavik::outputs
