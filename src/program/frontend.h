#pragma once

#include "app/monitor_app.h"
#include "core/desktop.h"
#include "core/main_window.h"
#include "options/options.h"
#include "platform/port/qt_comm_port.h"
#include "platform/timers/qt_timer_driver.h"
#include "serial/port_map.h"
#include "serial/port_overview.h"

#include <memory>

class QCoreApplication;

namespace thermavik::program {

class RunSettings;

// The parts of a running monitor that a front end shows or drives.
struct Parts {
    const Options& options;
    core::MainWindow& window;
    app::MonitorApp& monitor;
    platform::QtCommPort& port;
    serial::PortMap& portMap;
    serial::DeviceCatalog& catalog;
    const serial::DeviceProbe& probe;
};

// What differs between the monitor with its window and the one without: the application
// object, the desktop's box, bell and browser, and what follows the models after each event.
// Everything else is put together once, by RunMonitor.
class Frontend {
public:
    virtual ~Frontend() = default;

    virtual QCoreApplication& application() = 0;
    virtual core::Desktop& desktop() = 0;
    // The monitor is built and not yet loaded: the front end binds itself to its parts.
    virtual void attach(const Parts& parts) = 0;
    // Before the parts go: lets go of everything attach made.
    virtual void detach() = 0;
    // After every handler, before the state file and the outputs.
    virtual void follow() = 0;
    // What runs the window's timers, once attached.
    virtual platform::TimerDriver& timers() = 0;
    // After a drain of the port handed over what had arrived.
    virtual void drained() {}
    // Just before the start-up runs.
    virtual void show() {}
    // The program ends, its port still open: what is kept of the run.
    virtual void finish() {}
    // The outputs run: what the user may change while the monitor runs.
    virtual void controls(RunSettings&) {}
};

// The window on the desktop, with its screenshot, port menu and start-up report.
std::unique_ptr<Frontend> MakeWindowFrontend(const Options& options, const char* program);
// No window and no display: the timers on the core event loop, the bell on the terminal.
std::unique_ptr<Frontend> MakeHeadlessFrontend(const Options& options, const char* program);

} // namespace thermavik::program
