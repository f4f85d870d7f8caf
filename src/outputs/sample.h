#pragma once

#include "app/clocks.h"
#include "app/reported_state.h"
#include "ui/link_state.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::outputs {

// The board's model as the frame names it, for the device of the messages.
inline constexpr std::string_view kUnknownModel = "unknown";

// One reading as the outputs report it.
struct Reading {
    app::Clock::time_point time;
    std::string temperature;  // as the window shows it ("25.5000"); empty with a sensor error
    std::string sensorStatus; // "ok" or "error"
};

// What an output keeps of one moment: a reading (a valid frame) or, without one, the state of
// the link and the alarm.
struct Sample {
    app::Clock::time_point time;
    bool reading = false;
    bool change = false; // made by a change of alarm or link state
    // As the window shows it ("25.5000"); empty without a reading, and empty with a sensor
    // error, whose temperature the window blanks.
    std::string temperature;
    std::string sensorId;     // "28 0A C5 3E 04 00 00 9B", the last one seen; empty before any
    std::string sensorStatus; // "ok" or "error"; empty without a reading
    app::Alarm alarm = app::Alarm::None;
    ui::LinkState link = ui::LinkState::Ok;
    std::string port;                   // "COM3"
    std::string model{kUnknownModel};   // "KV2增强型单片机实验板", or "unknown"
    std::optional<Reading> lastReading; // the newest so far, this sample's own if it has one
};

// The sample of the monitor as it is now; `reading` when the event just handled gave a frame,
// `alarm` as the outputs judge it (SettledAlarm). Its `lastReading` is the sampler's to fill.
Sample SampleOf(const core::Monitor& m, app::Clock::time_point now, ui::LinkState link,
                app::Alarm alarm, bool reading);

// The same, written over `s`; its `lastReading` is left as it was.
void FillSample(const core::Monitor& m, app::Clock::time_point now, ui::LinkState link,
                app::Alarm alarm, bool reading, Sample& s);

// The reading a sample holds, when it holds one.
std::optional<Reading> ReadingOf(const Sample& sample);

// The sensor ID as one word for topic and device names: "280AC53E0400009B".
std::string CompactId(std::string_view sensorId);

} // namespace thermavik::outputs
