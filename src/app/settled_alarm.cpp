#include "app/settled_alarm.h"

#include "core/monitor.h"
#include "core/text_value.h"

namespace thermavik::app {

Alarm SettledAlarm::judge(double temperature, double upper, double lower) {
    // The comparisons of the window's own alarm start one.
    if (temperature <= lower) {
        alarm_ = Alarm::Low;
    } else if (temperature >= upper) {
        alarm_ = Alarm::High;
    } else if ((alarm_ == Alarm::High && temperature < upper - hysteresis_) ||
               (alarm_ == Alarm::Low && temperature > lower + hysteresis_)) {
        alarm_ = Alarm::None; // inside its limit by the hysteresis
    }
    return alarm_;
}

bool BlanksTemperature(const core::Monitor& m) {
    return m.state.SensorFault != core::kFalse;
}

bool GaveValidReading(const core::Monitor& m, app::MonitorEvent event) {
    return event == app::MonitorEvent::Receive && m.chunkGaveReading && !BlanksTemperature(m);
}

Alarm SettledAlarm::follow(const core::Monitor& m, app::MonitorEvent event) {
    if (GaveValidReading(m, event)) {
        const core::MonitorState& s = m.state;
        judge(temperature_.of(s.CurTempText), upper_.of(s.UpperLimitText),
              lower_.of(s.LowerLimitText));
    }
    return alarm_;
}

} // namespace thermavik::app
