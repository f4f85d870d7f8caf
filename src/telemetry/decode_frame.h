#pragma once

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::telemetry {

// Checks the frame found at FramePos in RxBytes and, when its checksum holds, stores its
// fields and updates the window: model, baud rate, sensor ID, raw-data line, temperature,
// trend and chart, limits and alarms. A failed checksum counts in SumErrCount and discards
// the waiting input, and changes nothing else. A frame that does not lie wholly inside the
// chunk is ignored.
void DecodeFrame(core::Monitor& m);

} // namespace thermavik::telemetry
