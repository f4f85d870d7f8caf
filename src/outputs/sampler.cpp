#include "outputs/sampler.h"

#include "core/monitor.h"

namespace thermavik::outputs {

void Sampler::afterEvent(const core::Monitor& m, app::MonitorEvent event, app::Moment now,
                         std::vector<Sample>& due) {
    alarm_.follow(m, event);
    if (!link_.follow(m, event)) {
        return; // nothing is known before the start-up
    }
    const std::size_t before = due.size();
    pick(m, event == app::MonitorEvent::Receive && m.chunkGaveReading, now, due);
    if (due.size() > before) {
        lastDue_ = now.steady;
    } else if (refresh_.count() > 0 && !pending_ && now.steady - lastDue_ >= refresh_) {
        due.push_back(sample(m, now, false));
        lastDue_ = now.steady;
    }
}

void Sampler::pick(const core::Monitor& m, bool reading, app::Moment now,
                   std::vector<Sample>& due) {
    if (pending_ && now.steady >= pendingEnd_) {
        flushPending(due);
    }
    const app::Alarm alarm = alarm_.alarm();
    if (link_.link() != keptLink_ || alarm != keptAlarm_) {
        // The reading before the change goes first, so that the rows stay in time order.
        flushPending(due);
        due.push_back(sample(m, now, reading));
        due.back().change = true;
        keptLink_ = link_.link();
        keptAlarm_ = alarm;
        return;
    }
    if (!reading) {
        return;
    }
    if (interval_.count() <= 0) {
        due.push_back(sample(m, now, true));
        return;
    }
    if (!pending_) {
        // The interval ends on the wall clock's next whole interval, measured from now on the
        // monotonic clock: a wall clock set back later moves no end away.
        const auto sinceEpoch = now.wall.time_since_epoch();
        const auto end = interval_ * (sinceEpoch / interval_ + 1);
        pendingEnd_ = now.steady + (end - sinceEpoch);
    }
    // Each reading replaces the last of the interval: written over it, it allocates nothing.
    if (!pending_) {
        pending_.emplace();
    }
    fill(m, now, true, *pending_);
}

Sample Sampler::sample(const core::Monitor& m, app::Moment now, bool reading) {
    Sample s;
    fill(m, now, reading, s);
    return s;
}

void Sampler::fill(const core::Monitor& m, app::Moment now, bool reading, Sample& s) {
    FillSample(m, now.wall, *link_.link(), alarm_.alarm(), reading, s);
    if (reading) {
        if (!lastReading_) {
            lastReading_.emplace();
        }
        lastReading_->time = s.time;
        lastReading_->temperature = s.temperature;
        lastReading_->sensorStatus = s.sensorStatus;
    }
    s.lastReading = lastReading_;
}

void Sampler::flushPending(std::vector<Sample>& due) {
    if (pending_) {
        due.push_back(std::move(*pending_));
        pending_.reset();
    }
}

void Sampler::finish(std::vector<Sample>& due) {
    flushPending(due);
}

void Throttle::hold(std::vector<Sample>& samples) {
    for (Sample& s : samples) {
        const bool change = s.change || (held_ && held_->change);
        held_ = std::move(s);
        held_->change = change;
    }
    samples.clear();
}

void Throttle::pass(std::vector<Sample>& samples, app::SteadyClock::time_point now) {
    hold(samples);
    if (held_ && (!next_ || now >= *next_)) {
        samples.push_back(std::move(*held_));
        held_.reset();
        next_ = now + every_;
    }
}

void Throttle::finish(std::vector<Sample>& samples) {
    hold(samples);
    if (held_) {
        samples.push_back(std::move(*held_));
        held_.reset();
    }
}

} // namespace thermavik::outputs
