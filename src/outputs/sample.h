#pragma once

#include "ui/supervision.h"

#include <chrono>
#include <string>
#include <string_view>

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::outputs {

using Clock = std::chrono::system_clock;

// The link as the supervision tick judged it (ui::JudgeLink), so that the record and the
// messages report the fault the window shows.
using Link = ui::Link;
enum class Alarm { None, High, Low };

std::string_view LinkName(Link link);    // "ok", "timeout", "sync", "checksum", "closed"
std::string_view AlarmName(Alarm alarm); // "none", "high", "low"

// Both flags at once (limits that overlap) read as low, as the status line then says.
Alarm AlarmOf(const core::Monitor& m);

// What an output keeps of one moment: a reading (a valid frame) or, without one, the state of
// the link and the alarm.
struct Sample {
    Clock::time_point time;
    bool reading = false;
    bool change = false;      // made by a change of alarm or link state
    std::string temperature;  // as the window shows it ("25.5000"); empty without a reading
    std::string sensorId;     // "28 0A C5 3E 04 00 00 9B", the last one seen; empty before any
    std::string sensorStatus; // "ok" or "error"; empty without a reading
    Alarm alarm = Alarm::None;
    Link link = Link::Ok;
    std::string port; // "COM3"
};

// The sample of the monitor as it is now; `reading` when the event just handled gave a frame.
Sample SampleOf(const core::Monitor& m, Clock::time_point now, Link link, bool reading);

// UTC in ISO 8601 with milliseconds: "2026-12-22T10:15:30.125Z".
std::string UtcText(Clock::time_point time);

// The sensor ID as one word for topic and device names: "280AC53E0400009B".
std::string CompactId(std::string_view sensorId);

} // namespace thermavik::outputs
