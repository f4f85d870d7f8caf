#pragma once

#include "app/monitor_app.h"
#include "options/options.h"

#include <functional>
#include <memory>
#include <string>

namespace thermavik::program {

// The outputs beyond the window that the command line asks for (the state file, the record,
// the broker, the desktop's notices), each an observer of the monitor. They run on the event thread
// of the Qt core loop.
class OutputSet {
public:
    OutputSet();
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Builds them and hooks them on the monitor.
    void start(const Options& options, app::MonitorApp& monitor);

    // A record begun at run time as --record begins one; returns why the file cannot be
    // recorded to, empty when it records. One that was running ends first.
    std::string startRecord(const std::string& path);
    // The record's last row, and the file is let go.
    void stopRecord();
    // The file recorded to, empty when none.
    const std::string& recording() const;
    // The desktop's notices switched on or off at run time, as --notify switches them on.
    void setNotices(bool on);
    bool noticesOn() const;
    // Asked for the drain's interval again whenever a record starts or stops at run time: a
    // record's cadence shortens the drain as --record-every does.
    std::function<void(int ms)> setDrain;

    // The program ends: the last row of the record, the last messages for the broker, the
    // state still waiting for its period. The
    // set's destruction then waits for the broker to acknowledge them (2 s at most) and for
    // the goodbye to be written (a quarter of a second more at most).
    void finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace thermavik::program
