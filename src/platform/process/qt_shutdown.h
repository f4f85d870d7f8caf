#pragma once

#include "os/shutdown_signals.h"

class QCoreApplication;

namespace thermavik::platform {

// Ends the program as closing its window does, whatever event loop is running: the nested
// loop of an open box, the main one, or none yet (a box opened by the start-up).
void EndEventLoops(QCoreApplication& application);

// Calls EndEventLoops when a shutdown signal arrives: the pipe watched on POSIX systems
// (qt_shutdown_signals.cpp), the event on Windows (qt_shutdown_signals_win.cpp).
void QuitOnShutdownSignals(os::ShutdownSignals& shutdown, QCoreApplication& application);

} // namespace thermavik::platform
