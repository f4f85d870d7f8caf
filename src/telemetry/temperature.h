#pragma once

namespace thermavik::core {
struct Monitor;
struct MonitorState;
} // namespace thermavik::core

namespace thermavik::telemetry {

// FmtSignFlag, FmtTempWhole and FmtTempFrac to TempText: "###0.0000" below one degree,
// "###.0000" otherwise, and a leading "-" for the negative sign flag ("-0.0000" included).
void FormatTemperature(core::MonitorState& s);

// The frame's temperature into CurTempText and, unless the sensor reports an error, into the
// big display.
void ShowTemperature(core::Monitor& m);

// The limit texts in their four-decimal form, the alarm flags, the limit colours, the status
// line, and the all-normal indication when no alarm holds.
void EvaluateLimits(core::Monitor& m);

} // namespace thermavik::telemetry
