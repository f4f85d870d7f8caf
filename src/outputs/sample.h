#pragma once

#include "ui/link_state.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace thermavik::core {
struct Monitor;
}
namespace thermavik::core {
class CommPort;
}

namespace thermavik::outputs {

// The times an output writes are the wall clock's; its sampling reads the monotonic clock, so
// that a wall clock set back (by NTP at boot) holds no row and no message up.
using Clock = std::chrono::system_clock;
using SteadyClock = std::chrono::steady_clock;

// Both clocks read at one moment.
struct Moment {
    Clock::time_point wall;
    SteadyClock::time_point steady;
};

// Where an output reads the time; tests hand in clocks of their own.
struct Clocks {
    std::function<Clock::time_point()> wall = [] { return Clock::now(); };
    std::function<SteadyClock::time_point()> steady = [] { return SteadyClock::now(); };
    // Both at once where the two come from one look-up (the chunk's arrival); else the two.
    std::function<Moment()> both;
    Moment now() const { return both ? both() : Moment{wall(), steady()}; }
};

// The clocks of the outputs with a reading stamped with when its chunk arrived on `port`, as
// the port places it; every other moment is now. The monotonic time never goes back.
Clocks ArrivalClocks(const core::CommPort& port);

enum class Alarm { None, High, Low };

std::string_view LinkName(ui::LinkState link); // "ok", "timeout", "sync", "checksum", "closed"
std::string_view AlarmName(Alarm alarm);       // "none", "high", "low"

// The board's model as the frame names it, for the device of the messages.
inline constexpr std::string_view kUnknownModel = "unknown";

// One reading as the outputs report it.
struct Reading {
    Clock::time_point time;
    std::string temperature;  // as the window shows it ("25.5000"); empty with a sensor error
    std::string sensorStatus; // "ok" or "error"
};

// What an output keeps of one moment: a reading (a valid frame) or, without one, the state of
// the link and the alarm.
struct Sample {
    Clock::time_point time;
    bool reading = false;
    bool change = false; // made by a change of alarm or link state
    // As the window shows it ("25.5000"); empty without a reading, and empty with a sensor
    // error, whose temperature the window blanks.
    std::string temperature;
    std::string sensorId;     // "28 0A C5 3E 04 00 00 9B", the last one seen; empty before any
    std::string sensorStatus; // "ok" or "error"; empty without a reading
    Alarm alarm = Alarm::None;
    ui::LinkState link = ui::LinkState::Ok;
    std::string port;                   // "COM3"
    std::string model{kUnknownModel};   // "KV2增强型单片机实验板", or "unknown"
    std::optional<Reading> lastReading; // the newest so far, this sample's own if it has one
};

// Whether the sensor's temperature is blanked: a sensor that reports a fault shows none in the
// window, and so none in the samples and the history.
bool BlanksTemperature(const core::Monitor& m);

// The sample of the monitor as it is now; `reading` when the event just handled gave a frame,
// `alarm` as the outputs judge it (SettledAlarm). Its `lastReading` is the sampler's to fill.
Sample SampleOf(const core::Monitor& m, Clock::time_point now, ui::LinkState link, Alarm alarm,
                bool reading);

// The same, written over `s`; its `lastReading` is left as it was.
void FillSample(const core::Monitor& m, Clock::time_point now, ui::LinkState link, Alarm alarm,
                bool reading, Sample& s);

// The reading a sample holds, when it holds one.
std::optional<Reading> ReadingOf(const Sample& sample);

// UTC in ISO 8601 with milliseconds: "2026-12-22T10:15:30.125Z".
std::string UtcText(Clock::time_point time);

// The sensor ID as one word for topic and device names: "280AC53E0400009B".
std::string CompactId(std::string_view sensorId);

} // namespace thermavik::outputs
