#pragma once

#include "ui/link_state.h"

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::ui {

// Counts without a receive event, or of failed markers or checksums, from which the link is
// judged faulty.
constexpr int kFaultThreshold = 8;

// The link from the fault flags as the last tick (or the start-up) left them and whether the
// port is open. The tick's fault messages are chosen from the same table, so what the window
// shows and what is judged here cannot disagree.
LinkState JudgeLink(const core::Monitor& m);

// The 500 ms tick: judges the link from its three counters, shows fault messages and blanks
// the display on a fault or a closed port, rewrites the big chart labels, and drives the LEDs,
// the status colour and the alarm beep.
void SupervisionTick(core::Monitor& m);

// Erases the chart and empties every value the next decoded frame writes again.
void BlankDisplay(core::Monitor& m);

} // namespace thermavik::ui
