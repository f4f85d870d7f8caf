#pragma once

#include "app/monitor_app.h"
#include "app/monitor_observer.h"
#include "app/state_file.h"
#include "outputs/link_quality.h"
#include "outputs/sample.h"

#include <QTimer>
#include <filesystem>
#include <optional>

namespace thermavik::platform {

// Keeps the state file (when one is asked for) in step with the monitor: after every event,
// or with a period, the newest state of that period, and the last one when the program ends.
// The file also holds the link's quality ("link_quality", as the broker hears it). An observer
// of the monitor, told before the other outputs.
class StateWriter : public app::MonitorObserver {
public:
    StateWriter(const std::filesystem::path& path, int everyMs, const app::MonitorApp& monitor);
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // After each event.
    void afterEvent(const core::Monitor& monitor, app::MonitorEvent event) override;
    // Before the program ends: a state still waiting for its period is written now.
    void finish();

    // The link's quality as followed so far; a writer that takes over from another (the
    // board's file is named anew) goes on from it.
    const outputs::LinkQuality& quality() const { return quality_; }
    void carryOn(const outputs::LinkQuality& quality) { quality_ = quality; }

private:
    const app::MonitorApp& monitor_;
    app::Clocks clocks_;
    outputs::LinkQuality quality_;
    std::optional<app::StateFile> file_;
    int everyMs_;
    QTimer timer_;
};

} // namespace thermavik::platform
