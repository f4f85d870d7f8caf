#pragma once

#include "app/clocks.h"
#include "app/monitor_observer.h"
#include "app/settled_alarm.h"
#include "app/shown_link.h"
#include "history/history.h"

#include <optional>

namespace thermavik::history {

// Keeps every reading of the run in a History, a bucket a second, with the alarm and the link
// as the record writes them: the reading when a chunk gave one (none with a sensor error), the
// alarm as SettledAlarm judges it, the link as the supervision tick (or the start-up) judged it.
class HistoryCollector : public app::MonitorObserver {
public:
    explicit HistoryCollector(History& history, app::Clocks clocks = {},
                              double hysteresis = app::kDefaultHysteresis)
        : history_(history), clocks_(std::move(clocks)), alarm_(hysteresis) {}

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override;

private:
    History& history_;
    app::Clocks clocks_;
    app::ShownLink link_;
    app::SettledAlarm alarm_;
};

// The limits the window draws, from the state's texts; empty before the start-up set them.
struct DrawnLimits {
    std::optional<double> upper;
    std::optional<double> lower;
};
DrawnLimits DrawnLimitsOf(const core::Monitor& m);

} // namespace thermavik::history
