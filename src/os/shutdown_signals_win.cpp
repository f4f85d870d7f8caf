// The shutdown signals on Windows: the console's control events, which the system delivers on
// a thread of its own, set an event that the event loop watches.

#include "os/shutdown_signals.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace thermavik::os {

namespace {

// How long a closing console, a logoff or a shutdown waits for the run to end (the port
// closed, the screenshot saved) before the system ends the process; it allows five seconds.
constexpr DWORD kEndingWaitMs = 4000;

// The handler runs on a thread the system starts for each event; it touches only these.
HANDLE arrived = nullptr;
HANDLE ended = nullptr; // set when the run is over
std::atomic<int> last{0};

int SignalOf(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    default: // the console closed, a logoff, a shutdown
        return SIGTERM;
    }
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
    last = SignalOf(type);
    ::SetEvent(arrived);
    // After the handler of these returns the system ends the process at once.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        ::WaitForSingleObject(ended, kEndingWaitMs);
    }
    return TRUE;
}

} // namespace

ShutdownSignals::ShutdownSignals() {
    arrived = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (arrived == nullptr || ended == nullptr || !::SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
        return;
    }
    event_ = arrived;
}

ShutdownSignals::~ShutdownSignals() {
    // A handler still waiting lets the system end the process now. The handles stay: a
    // handler may still be on its way to them.
    ::SetEvent(ended);
    if (event_ != nullptr) {
        ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    }
}

int ShutdownSignals::take() {
    return last.exchange(0);
}

} // namespace thermavik::os
