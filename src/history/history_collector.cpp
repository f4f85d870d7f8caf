#include "history/history_collector.h"

#include "core/monitor.h"
#include "core/text_value.h"

#include <chrono>

namespace thermavik::history {

void HistoryCollector::afterEvent(const core::Monitor& m, app::MonitorEvent event) {
    const app::Alarm alarm = alarm_.follow(m, event);
    const std::optional<ui::LinkState>& link = link_.follow(m, event);
    if (!link) {
        return; // nothing is known before the start-up
    }
    std::optional<double> value;
    if (app::GaveValidReading(m, event)) { // none while a fault blanks the temperature
        value = core::NumericValue(m.state.CurTempText);
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(clocks_.wall().time_since_epoch());
    history_.add(now.count(), value, alarm, *link);
}

DrawnLimits DrawnLimitsOf(const core::Monitor& m) {
    DrawnLimits limits;
    if (!m.state.UpperLimitText.empty()) {
        limits.upper = core::NumericValue(m.state.UpperLimitText);
    }
    if (!m.state.LowerLimitText.empty()) {
        limits.lower = core::NumericValue(m.state.LowerLimitText);
    }
    return limits;
}

} // namespace thermavik::history
