#pragma once

#include "ui/main_window.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace thermavik::platform {

// Runs the window's timers on QTimers, for the window on screen and for the monitor without
// one alike: it needs only the Qt core event loop. sync() after every event lets the timers
// follow their models at once (a flush armed by a chunk ticks 1 ms later). Each QTimer is a
// child of the driver and carries its model's name.
class TimerDriver : public QObject {
public:
    explicit TimerDriver(ui::MainWindow& window);
    // Starts, restarts or stops the QTimers whose models changed since the last sync. It reads
    // only the models and what it last did: no QTimer is asked or touched while nothing changed.
    void sync();

    // Run before each tick: a paced port hands over what has arrived first, so a tick never
    // judges a silence that is not one. A timer the hook changed (a chunk cancelled or
    // re-armed it) does not tick: it follows its model at the next sync.
    std::function<void()> beforeTick;

private:
    struct Binding {
        ui::Timer* model;
        QTimer* timer;
        unsigned revision;
        bool enabled; // what the QTimer was last told
        int interval;
    };
    static void follow(Binding& b);
    void tick(ui::Timer& model);

    std::vector<Binding> bindings_;
};

} // namespace thermavik::platform
