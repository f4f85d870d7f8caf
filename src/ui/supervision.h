#pragma once

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::ui {

// Counts without a receive event, or of failed markers or checksums, from which the link is
// judged faulty.
constexpr int kFaultThreshold = 8;

// The 500 ms tick: judges the link from its three counters, shows fault messages and blanks
// the display on a fault or a closed port, rewrites the big chart labels, and drives the LEDs,
// the status colour and the alarm beep.
void SupervisionTick(core::Monitor& m);

// Erases the chart and empties every value the next decoded frame writes again.
void BlankDisplay(core::Monitor& m);

} // namespace thermavik::ui
