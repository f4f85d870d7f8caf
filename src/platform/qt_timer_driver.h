#pragma once

#include "ui/main_window.h"

#include <QObject>
#include <QTimer>
#include <vector>

namespace thermavik::platform {

// Runs the window's timers on QTimers without a window, for a monitor without a display: it
// needs only the Qt core event loop. sync() after every event lets the timers follow their
// models at once (a flush armed by a chunk ticks 1 ms later).
class TimerDriver : public QObject {
public:
    explicit TimerDriver(ui::MainWindow& window);
    void sync();

private:
    struct Binding {
        ui::Timer* model;
        QTimer* timer;
        unsigned revision;
    };
    std::vector<Binding> bindings_;
};

} // namespace thermavik::platform
