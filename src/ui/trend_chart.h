#pragma once

namespace thermavik::core {
struct Monitor;
struct MonitorState;
} // namespace thermavik::core

namespace thermavik::ui {

// Shifts the 300-point trend one place left and puts the temperature of CurTempText, in
// 1/10000 degree, at the newest place. The first call fills all 300 places with it.
void UpdateHistory(core::MonitorState& s);

// Redraws the whole chart: scale (two degrees beyond each limit), erase, grid and limit
// lines, the curve (red while an alarm holds), and the legend.
void DrawTrend(core::Monitor& m);

// The grid every 0.2 degree and every 5 points, then the two limit lines, on the scale that
// DrawTrend has set.
void DrawGrid(core::Monitor& m);

} // namespace thermavik::ui
