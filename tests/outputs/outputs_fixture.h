#pragma once

#include "outputs/sample.h"
#include "support/monitor_fixture.h"

#include <chrono>

namespace thermavik::testing {

// The whole monitor with clocks the test moves: the wall clock, which the test may also set
// back or forth, and the monotonic one, which only time moves.
class OutputsFixture : public MonitorFixture {
protected:
    using ms = std::chrono::milliseconds;

    app::Clock::time_point now = app::Clock::time_point(ms(1'798'000'000'000));
    app::SteadyClock::time_point steady = app::SteadyClock::time_point(ms(5'000'000));
    app::Clocks clocks{[this] { return now; }, [this] { return steady; }, {}};

    app::Moment moment() const { return {now, steady}; }
    void after(ms elapsed) {
        now += elapsed;
        steady += elapsed;
    }
    // One frame a chunk, the clock moved on by the chunk's time on the line first.
    void frame(int whole, int sixteenths = 0) {
        after(ms(10));
        receive(At(whole, sixteenths));
    }
    void tick() {
        after(ms(1));
        window.Timer1.tick();
    }
};

} // namespace thermavik::testing
