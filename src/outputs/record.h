#pragma once

#include "app/monitor_observer.h"
#include "core/diagnostics.h"
#include "outputs/sampler.h"

#include <functional>
#include <string>
#include <string_view>

namespace thermavik::outputs {

// One field, quoted when it holds a comma, a quote or a line end.
std::string CsvField(std::string_view text);

// One line of the record, its end included.
std::string RecordRow(const Sample& sample, std::string_view note = {});

// Keeps the record: a row for the last reading of each interval and one at every change of
// alarm (as SettledAlarm judges it, with `hysteresis`) or link state. A row that cannot be written
// is counted; the first failure is said once on stderr, and the first row written again is preceded
// by one that says how long the record was lost.
class Recorder : public app::MonitorObserver {
public:
    // Appends a whole line; returns the reason of a failure, empty on success.
    using Sink = std::function<std::string(std::string_view line)>;

    Recorder(std::string name, Sink sink, std::chrono::milliseconds every, app::Clocks clocks,
             double hysteresis = app::kDefaultHysteresis);

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override;
    // The program ends: the last reading of the unfinished interval is written.
    void finish();

    long rowsLost() const { return lostTotal_; }

private:
    void write(const Sample& sample);
    void lose(const Sample& sample, const std::string& error);

    std::string name_;
    Sink sink_;
    app::Clocks clocks_;
    Sampler sampler_;
    std::vector<Sample> due_;
    core::FailureReport report_;
    long lost_ = 0; // rows lost since the last one written
    long lostTotal_ = 0;
    app::Clock::time_point lostSince_;
};

} // namespace thermavik::outputs
