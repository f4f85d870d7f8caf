#include "outputs/pacer.h"

#include "core/monitor.h"
#include "ui/supervision.h"

namespace thermavik::outputs {

void Pacer::afterEvent(const core::Monitor& m, app::MonitorEvent event, Clock::time_point now,
                       std::vector<Sample>& due) {
    if (event == app::MonitorEvent::Load || event == app::MonitorEvent::Supervision) {
        link_ = ui::JudgeLink(m);
    }
    if (!link_) {
        return; // nothing is known before the start-up
    }
    const bool reading = event == app::MonitorEvent::Receive && m.chunkGaveReading;

    if (pending_ && now >= pendingEnd_) {
        due.push_back(std::move(*pending_));
        pending_.reset();
    }
    const Alarm alarm = AlarmOf(m);
    if (link_ != keptLink_ || alarm != keptAlarm_) {
        // The reading before the change goes first, so that the rows stay in time order.
        if (pending_) {
            due.push_back(std::move(*pending_));
            pending_.reset();
        }
        due.push_back(SampleOf(m, now, *link_, reading));
        due.back().change = true;
        keptLink_ = link_;
        keptAlarm_ = alarm;
        return;
    }
    if (!reading) {
        return;
    }
    if (interval_.count() <= 0) {
        due.push_back(SampleOf(m, now, *link_, true));
        return;
    }
    if (!pending_) {
        const auto sinceEpoch = now.time_since_epoch();
        const auto intervals = sinceEpoch / interval_;
        pendingEnd_ = Clock::time_point(
            std::chrono::duration_cast<Clock::duration>(interval_ * (intervals + 1)));
    }
    pending_ = SampleOf(m, now, *link_, true);
}

void Pacer::finish(std::vector<Sample>& due) {
    if (pending_) {
        due.push_back(std::move(*pending_));
        pending_.reset();
    }
}

} // namespace thermavik::outputs
