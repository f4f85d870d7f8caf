#include "outputs/sample.h"

#include "app/settled_alarm.h"
#include "core/monitor.h"
#include "telemetry/frame.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace thermavik::outputs {

using core::kFalse;

Sample SampleOf(const core::Monitor& m, app::Clock::time_point now, ui::LinkState link,
                app::Alarm alarm, bool reading) {
    Sample s;
    FillSample(m, now, link, alarm, reading, s);
    return s;
}

// Written over `s`, whose texts keep their storage.
void FillSample(const core::Monitor& m, app::Clock::time_point now, ui::LinkState link,
                app::Alarm alarm, bool reading, Sample& s) {
    s.time = now;
    s.reading = reading;
    s.change = false;
    s.temperature.clear();
    s.sensorStatus.clear();
    if (reading) {
        const bool fault = app::BlanksTemperature(m);
        if (!fault) {
            s.temperature = m.state.CurTempText;
        }
        s.sensorStatus = fault ? "error" : "ok";
    }
    s.sensorId = m.state.SensorIdText;
    s.alarm = alarm;
    s.link = link;
    if (m.portName.empty()) {
        s.port = "COM";
        s.port += std::to_string(m.state.PortNumber);
    } else {
        s.port = m.portName;
    }
    s.model = m.state.ModelCode == telemetry::kModelKv2 ? telemetry::kKv2ModelText : kUnknownModel;
}

std::optional<Reading> ReadingOf(const Sample& sample) {
    if (!sample.reading) {
        return std::nullopt;
    }
    return Reading{sample.time, sample.temperature, sample.sensorStatus};
}

std::string CompactId(std::string_view sensorId) {
    std::string word;
    for (const char c : sensorId) {
        if (c != ' ') {
            word += c;
        }
    }
    return word;
}

} // namespace thermavik::outputs
