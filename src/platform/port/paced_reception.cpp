/*
 * Sets the port's pace and hooks its drains to the window's timers.
 */
#include "platform/port/paced_reception.h"

namespace thermavik::platform {

void PaceReception(serial::SerialPort& port, TimerDriver& timers, const core::MainWindow& window,
                   int ms) {
    port.setPace(ms);
    if (ms <= 0) {
        return;
    }
    // Captured by reference: port and window must outlive these hooks.
    timers.beforeTick = [&port] { port.drain(); };
    port.betweenChunks = [&window](int chunkMs) { core::TickTimersWithin(window, chunkMs); };
}

} // namespace thermavik::platform
