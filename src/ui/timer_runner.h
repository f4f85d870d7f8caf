#pragma once

#include "core/main_window.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace thermavik::ui {

// Where the window's timers run: a QTimer each in the program, a simulated clock in tests.
class TimerClock {
public:
    virtual ~TimerClock() = default;
    // (Re)starts `timer`: it is due every `intervalMs` from now on.
    virtual void start(std::size_t timer, int intervalMs) = 0;
    virtual void stop(std::size_t timer) = 0;
};

// Runs the window's timers on a clock, in the order the monitor relies on. sync() after every
// event lets the timers follow their models at once (a flush armed by a chunk ticks 1 ms
// later); the clock calls tick() when one is due.
class TimerRunner {
public:
    // The timers are numbered as the window lists them; each starts as its model says.
    TimerRunner(core::MainWindow& window, TimerClock& clock);

    const std::vector<core::Timer*>& timers() const { return models_; }
    // Starts, restarts or stops the timers whose models changed since the last sync. It reads
    // only the models and what it last did: the clock is not touched while nothing changed.
    void sync();
    // `timer` is due.
    void tick(std::size_t timer);

    // Run before each tick: a drained port hands over what has arrived first, so a tick never
    // judges a silence that is not one. A timer the hook changed (a chunk cancelled or
    // re-armed it) does not tick: it follows its model at the next sync.
    std::function<void()> beforeTick;

private:
    struct Binding {
        unsigned revision;
        bool enabled; // what the clock was last told
        int interval;
    };
    void follow(std::size_t timer);

    TimerClock& clock_;
    std::vector<core::Timer*> models_;
    std::vector<Binding> bindings_;
};

} // namespace thermavik::ui
