#include "app/clocks.h"

#include "core/comm_port.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace thermavik::app {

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

} // namespace thermavik::app
