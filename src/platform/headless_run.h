#pragma once

#include "app/options.h"
#include "os/shutdown_signals.h"
#include "platform/qt_comm_port.h"
#include "ui/main_window.h"

namespace thermavik::platform {

// The monitor without a window: the same handlers, timers, supervision and models on the Qt
// core event loop, with no window system loaded. COM numbers open the devices `deviceFor`
// gives, as with the window; with `reconnect` a port whose device went away opens again when
// it is back. Runs until a shutdown signal (or --quit-after) and returns the exit status.
int RunHeadless(const app::Options& options, const ui::MakerSettings& maker,
                os::ShutdownSignals& shutdown, const char* program, QtCommPort::DeviceFor deviceFor,
                bool reconnect);

} // namespace thermavik::platform
