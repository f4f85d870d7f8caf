#pragma once

#include "app/monitor_app.h"
#include "core/main_window.h"
#include "options/options.h"
#include "outputs/publisher.h"
#include "outputs/shared_session.h"
#include "platform/port/shared_drains.h"
#include "platform/timers/qt_timer_driver.h"
#include "program/board_files.h"
#include "serial/board_list.h"
#include "serial/port_map.h"
#include "serial/reconnect.h"
#include "wall/monitor_source.h"

#include <filesystem>
#include <memory>
#include <string>

namespace thermavik::program {

// What every board of a many-board monitor shares: the options, the COM numbers' devices,
// the drain timer, the desktop and the broker connection (nullptr without --mqtt).
struct BoardSetup {
    const Options& options;
    serial::PortMap& portMap;
    platform::SharedDrains& drains;
    core::Desktop& desktop;
    outputs::SharedSession* broker;
    std::string monitorId; // of the process, in the topics
    std::filesystem::path settingsFile;
    bool reconnect;
    BoardNames& names;                   // in files
    wall::MonitorSource* wall = nullptr; // the wall of the boards, when they have one
};

// The whole monitor of one board: its controls' models, its port, the handlers, its timers,
// the reconnection and its outputs, as the single-board monitor puts them together.
class BoardMonitor {
public:
    BoardMonitor(const BoardSetup& setup, serial::BoardPort port);
    BoardMonitor(const BoardMonitor&) = delete;
    BoardMonitor& operator=(const BoardMonitor&) = delete;

    // The start-up: opens the port (or waits for its device with --reconnect).
    void start();
    // The program ends, the port still open: the last rows, states and messages.
    void finish();

    const serial::BoardPort& port() const { return port_; }

private:
    serial::BoardPort port_;
    core::MainWindow window_;
    platform::BoardPort serialPort_;
    app::MonitorApp monitor_;
    platform::TimerDriver timers_;
    serial::Reconnect reconnect_;
    bool reconnecting_;
    BoardFiles files_;
    std::unique_ptr<outputs::Publisher> publisher_;
};

} // namespace thermavik::program
