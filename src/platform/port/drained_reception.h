#pragma once

#include "core/main_window.h"
#include "platform/port/qt_comm_port.h"
#include "platform/timers/qt_timer_driver.h"

namespace thermavik::platform {

// Reads `port` a drain every `ms` milliseconds (0: at every arrival, as the port does by
// itself). Before any of the window's timers ticks, what has arrived is handed over; between
// two chunks of a drain, the timers that would have ticked in between tick.
void DrainReception(serial::SerialPort& port, TimerDriver& timers, const core::MainWindow& window,
                    int ms);

} // namespace thermavik::platform
