#pragma once

#include "app/monitor_observer.h"
#include "ui/supervision.h"

#include <optional>

namespace thermavik::app {

// The link as the window shows it: as the start-up, then each supervision tick, judged it, and
// unchanged between ticks. Nothing before the start-up. For observers that report the link.
class ShownLink {
public:
    // After every event.
    const std::optional<ui::LinkState>& follow(const core::Monitor& m, MonitorEvent event) {
        if (event == MonitorEvent::Load || event == MonitorEvent::Supervision) {
            link_ = ui::JudgeLink(m);
        }
        return link_;
    }
    const std::optional<ui::LinkState>& link() const { return link_; }

private:
    std::optional<ui::LinkState> link_;
};

} // namespace thermavik::app
