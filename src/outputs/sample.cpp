#include "outputs/sample.h"

#include "core/monitor.h"
#include "telemetry/frame.h"

#include "core/comm_port.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace thermavik::outputs {

Clocks ArrivalClocks(const core::CommPort& port) {
    auto latest = std::make_shared<SteadyClock::time_point>();
    Clocks clocks;
    clocks.wall = [&port] {
        const auto arrival = port.chunkArrival();
        return arrival ? arrival->wall : Clock::now();
    };
    clocks.steady = [&port, latest] {
        const auto arrival = port.chunkArrival();
        *latest = std::max(*latest, arrival ? arrival->steady : SteadyClock::now());
        return *latest;
    };
    clocks.both = [&port, latest] {
        const auto arrival = port.chunkArrival();
        *latest = std::max(*latest, arrival ? arrival->steady : SteadyClock::now());
        return Moment{arrival ? arrival->wall : Clock::now(), *latest};
    };
    return clocks;
}

using core::kFalse;

std::string_view LinkName(ui::LinkState link) {
    switch (link) {
    case ui::LinkState::Ok:
        return "ok";
    case ui::LinkState::Timeout:
        return "timeout";
    case ui::LinkState::Sync:
        return "sync";
    case ui::LinkState::Checksum:
        return "checksum";
    case ui::LinkState::Closed:
        return "closed";
    }
    return "ok";
}

std::string_view AlarmName(Alarm alarm) {
    switch (alarm) {
    case Alarm::None:
        return "none";
    case Alarm::High:
        return "high";
    case Alarm::Low:
        return "low";
    }
    return "none";
}

bool BlanksTemperature(const core::Monitor& m) {
    return m.state.SensorFault != kFalse;
}

Sample SampleOf(const core::Monitor& m, Clock::time_point now, ui::LinkState link, Alarm alarm,
                bool reading) {
    Sample s;
    FillSample(m, now, link, alarm, reading, s);
    return s;
}

// Written over `s`, whose texts keep their storage.
void FillSample(const core::Monitor& m, Clock::time_point now, ui::LinkState link, Alarm alarm,
                bool reading, Sample& s) {
    s.time = now;
    s.reading = reading;
    s.change = false;
    s.temperature.clear();
    s.sensorStatus.clear();
    if (reading) {
        const bool fault = BlanksTemperature(m);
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

std::string UtcText(Clock::time_point time) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  int(clock.subseconds().count()));
    return text;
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
