#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace thermavik::core {
class CommPort;
}

namespace thermavik::app {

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

// UTC in ISO 8601 with milliseconds: "2026-12-22T10:15:30.125Z".
std::string UtcText(Clock::time_point time);

} // namespace thermavik::app
