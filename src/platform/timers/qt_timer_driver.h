#pragma once

#include "core/main_window.h"
#include "ui/timer_runner.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace thermavik::platform {

// The window's timers on QTimers, for the window on screen and for the monitor without one
// alike: it needs only the Qt core event loop. The order is ui::TimerRunner's. Each QTimer is
// a child of the driver and carries its model's name.
class TimerDriver : public QObject, private ui::TimerClock {
public:
    explicit TimerDriver(core::MainWindow& window);
    // Starts, restarts or stops the QTimers whose models changed since the last sync.
    void sync() { runner_.sync(); }

    // Run before each tick (see ui::TimerRunner::beforeTick).
    std::function<void()> beforeTick;

private:
    void start(std::size_t timer, int intervalMs) override { timers_.at(timer)->start(intervalMs); }
    void stop(std::size_t timer) override { timers_.at(timer)->stop(); }

    std::vector<QTimer*> timers_;
    ui::TimerRunner runner_;
};

} // namespace thermavik::platform
