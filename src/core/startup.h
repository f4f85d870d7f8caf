#pragma once

#include <string>

namespace thermavik::core {

struct Monitor;

inline const std::string kWarningTitle = "警告";
inline const std::string kWarningMessage =
    "RS232串口无法打开！可能该串口被其它程序占用或该串口无效，请重新设置通信端口。";
inline const std::string kLineSettings = "57600,N,8,1";
constexpr int kChunkLength = 60;

// Sets the port up for the board's stream and opens it: number, line settings, a receive
// event for every chunk, then discards whatever arrived while it was opening.
void OpenPortForBoard(Monitor& m);

// The warning box, with `reason` (the line reported on standard error) as its detail.
void ShowWarningBox(Monitor& m, const std::string& reason);

// The window's Load: limit texts, the settings file, counters and flags, the grey LED, the
// connecting text, and the port. Any failure shows the warning box and ends it there.
void Startup(Monitor& m);

} // namespace thermavik::core
