#pragma once

#include <vector>

namespace thermavik::os {

// Turns SIGTERM, SIGINT and SIGHUP into a byte on a pipe that the event loop watches, so the
// program ends through its normal path (the port closed and its lock file removed, the
// screenshot saved) instead of at once. Also ignores SIGPIPE, so that a write to a pipe
// whose reader has gone (standard error into a log service that restarted) fails instead of
// ending the program. A hang-up that was ignored when the program started (under nohup) stays
// ignored. On Windows the console's Ctrl+C and Ctrl+Break (SIGINT and SIGBREAK) and the closing
// of the console, logoff and shutdown (SIGTERM) set an event instead, and a closing console
// waits a few seconds for the program to end its run. One instance, made early in main and
// kept for the whole run.
class ShutdownSignals {
public:
    ShutdownSignals();
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // Readable once a signal has arrived; -1 where the system has no such pipe (Windows).
    int fd() const { return read_; }
    // On Windows, the event (a HANDLE) set once a signal has arrived; nullptr elsewhere.
    void* event() const { return event_; }
    // Takes what arrived; returns the number of the last signal, 0 when none did.
    int take();

private:
    int read_ = -1;
    std::vector<int> installed_; // the signals whose handler this set
    void* event_ = nullptr;
};

} // namespace thermavik::os
