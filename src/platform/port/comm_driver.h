#pragma once

#include "serial/comm_driver.h"

#include <memory>

namespace thermavik::platform {

using serial::CommDriver;

// This system's driver: the terminal device on Linux (comm_driver.cpp), the Win32 comm API
// on Windows (comm_driver_win.cpp).
std::unique_ptr<CommDriver> MakeCommDriver(CommDriver::Listener listener);

} // namespace thermavik::platform
