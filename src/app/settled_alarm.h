#pragma once

#include "app/monitor_observer.h"
#include "app/reported_state.h"
#include "core/text_value.h"

namespace thermavik::app {

// How far below the upper limit (above the lower one) a reading must come before an alarm of
// the outputs ends, in degrees Celsius.
inline constexpr double kDefaultHysteresis = 0.25;

// The alarm the outputs report (the notices, the messages, the record, the history): a high
// alarm starts as the window's does, at or above the upper limit, and ends only below the
// upper limit less the hysteresis; a low alarm starts at or below the lower limit and ends only
// above the lower limit plus the hysteresis. A reading that sits at a limit, flickering by its
// last bit, so holds one alarm where the window's judgement (of the last frame only) flips with
// every frame. Both at once (limits that overlap) read as low, as the status line then says.
class SettledAlarm {
public:
    explicit SettledAlarm(double hysteresis = kDefaultHysteresis) : hysteresis_(hysteresis) {}

    // A valid reading against the limits; the alarm as it stands after it.
    Alarm judge(double temperature, double upper, double lower);

    // After every event of the monitor: a frame of a working sensor is judged against the
    // state's limit texts, read as the window reads them; a sensor error, a chunk without a
    // frame and every other event leave the alarm as it was.
    Alarm follow(const core::Monitor& m, app::MonitorEvent event);

    Alarm alarm() const { return alarm_; }

private:
    double hysteresis_;
    Alarm alarm_ = Alarm::None;
    core::TextValue temperature_, upper_, lower_;
};

// Whether the sensor's temperature is blanked: a sensor that reports a fault shows none in the
// window, and so none in the samples and the history.
bool BlanksTemperature(const core::Monitor& m);

// Whether the event just handled gave a reading of a working sensor: a temperature to judge.
bool GaveValidReading(const core::Monitor& m, app::MonitorEvent event);

} // namespace thermavik::app
