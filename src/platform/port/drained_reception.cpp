/*
 * Couples the port's drains to the window's timers through two hooks.
 */
#include "platform/port/drained_reception.h"

namespace thermavik::platform {

void DrainReception(serial::SerialPort& port, TimerDriver& timers, const core::MainWindow& window,
                    int ms) {
    port.setDrainEvery(ms);
    if (ms <= 0) {
        return;
    }
    // The hooks hold references, so port and window must outlive them.
    timers.beforeTick = [&port] { port.drain(); };
    port.betweenChunks = [&window](int chunkMs) { core::TickTimersWithin(window, chunkMs); };
}

} // namespace thermavik::platform
