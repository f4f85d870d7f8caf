/*
 * Turns the monitor's events into figures of the link. follow compares the monitor's error
 * counters with those it saw last and passes each rise to count, which files it under its second
 * in a ring of 120 slots; figures only reads that ring. Seconds run from origin_, which must be
 * set before secondOf or rate is called. advanceTo has to run before a slot is written, because
 * the slot may still hold the counts of two minutes ago.
 */
#include "outputs/link_quality.h"

#include "core/monitor.h"

#include <algorithm>
#include <cmath>

namespace thermavik::outputs {

namespace {
constexpr long kMinute = 60; // seconds
constexpr long kRateSeconds = kRateWindow.count();

double Tenths(double v) {
    return std::round(v * 10) / 10;
}
} // namespace

void LinkQuality::follow(const core::Monitor& m, app::MonitorEvent event,
                         app::SteadyClock::time_point now) {
    link_.follow(m, event);
    if (!origin_) {
        origin_ = now;
    }
    // Done for events that count nothing too, so that old slots are emptied and bestRate_ is taken
    // as time goes on.
    advanceTo(secondOf(now));
    const core::MonitorState& s = m.state;
    if (event == app::MonitorEvent::Receive) {
        if (m.chunkGaveReading) {
            count(Count::Frame, now);
        }
        // A rise counts as one error, by however much the counter grew.
        if (s.SumErrCount > checksumSeen_) {
            count(Count::ChecksumError, now);
        }
        if (s.SyncErrCount > syncSeen_) {
            count(Count::SyncError, now);
        }
    }
    // The counters also fall (a good frame, a chunk that begins with the marker, a start-up).
    checksumSeen_ = s.SumErrCount;
    syncSeen_ = s.SyncErrCount;
}

// checksumSeen_ and syncSeen_ stay, or the next follow would take failures already counted for new
// ones. That next event also sets the new origin_.
void LinkQuality::restart() {
    origin_.reset();
    seconds_ = {};
    newest_ = 0;
    bestRate_ = 0;
    lastReading_.reset();
}

void LinkQuality::count(Count what, app::SteadyClock::time_point now) {
    if (!origin_) {
        origin_ = now;
    }
    const long second = secondOf(now);
    advanceTo(second);
    Second& counts = seconds_[std::size_t(second) % kSeconds];
    switch (what) {
    case Count::Frame:
        ++counts.frames;
        lastReading_ = now;
        break;
    case Count::ChecksumError:
        ++counts.checksumErrors;
        break;
    case Count::SyncError:
        ++counts.syncErrors;
        break;
    }
}

long LinkQuality::secondOf(app::SteadyClock::time_point t) const {
    return long(std::chrono::floor<std::chrono::seconds>(std::max(t, *origin_) - *origin_).count());
}

void LinkQuality::advanceTo(long second) {
    if (second <= newest_) {
        return;
    }
    // The window that ends with the newest second is whole now; later ones, over the seconds
    // without counts in between, hold no more frames than it.
    if (newest_ + 1 >= kRateSeconds) {
        // The first whole window is seconds 0 to 9, with newest_ at 9; 200 frames in it make a
        // rate of 20. This must come before the loop, which may empty those slots.
        bestRate_ = std::max(bestRate_, double(sum(newest_ - kRateSeconds + 1, newest_).frames) /
                                            double(kRateSeconds));
    }
    // A jump from second 5 to 4000 empties seconds 6 to 125, which is each slot once; going on
    // would only repeat it.
    for (long k = newest_ + 1; k <= second && k <= newest_ + long(kSeconds); ++k) {
        seconds_[std::size_t(k) % kSeconds] = {};
    }
    newest_ = second;
}

LinkQuality::Second LinkQuality::sum(long first, long last) const {
    Second total;
    // Seconds after newest_ have no slot yet, and those 120 or more behind it have lost theirs to
    // later ones.
    for (long k = std::max({first, 0L, newest_ - long(kSeconds) + 1}); k <= std::min(last, newest_);
         ++k) {
        const Second& s = seconds_[std::size_t(k) % kSeconds];
        total.frames += s.frames;
        total.checksumErrors += s.checksumErrors;
        total.syncErrors += s.syncErrors;
    }
    return total;
}

double LinkQuality::rate(long second, app::SteadyClock::time_point now) const {
    // At 4.5 s after origin_ the window is seconds 0 to 4, and 90 frames make 20 a second. At
    // 30.25 s it is seconds 21 to 30, a span of 9.25 s, since the current second is not over.
    const long first = std::max(0L, second - kRateSeconds + 1);
    // The span the counted seconds cover up to now; a second at least, so that the first
    // frames of a run do not read as a flood.
    const auto span = std::max<app::SteadyClock::duration>(
        now - (*origin_ + std::chrono::seconds(first)), std::chrono::seconds(1));
    return double(sum(first, second).frames) / std::chrono::duration<double>(span).count();
}

LinkQualityFigures LinkQuality::figures(app::SteadyClock::time_point now) const {
    return figures(now, link_.link().value_or(ui::LinkState::Ok));
}

LinkQualityFigures LinkQuality::figures(app::SteadyClock::time_point now,
                                        ui::LinkState link) const {
    LinkQualityFigures q;
    if (!origin_) {
        return q;
    }
    // The ring is not moved on here: sum takes the seconds after newest_ as empty, so the rates
    // fall in a silence without any event.
    const long second = std::max(secondOf(now), newest_);
    const Second lastMinute = sum(second - kMinute + 1, second);
    // At second 130 the last minute is 71 to 130 and this one 11 to 70.
    const Second minuteBefore = sum(second - 2 * kMinute + 1, second - kMinute);
    q.framesPerSecond = rate(second, now);
    q.checksumErrorsPerMinute = lastMinute.checksumErrors;
    q.syncErrorsPerMinute = lastMinute.syncErrors;
    if (lastReading_) {
        q.secondsSinceReading = std::chrono::duration<double>(now - *lastReading_).count();
    }
    const long errors = long(lastMinute.checksumErrors) + lastMinute.syncErrors;
    const long errorsBefore = long(minuteBefore.checksumErrors) + minuteBefore.syncErrors;
    // Three errors after two are rising; three after three are not.
    const bool rising = errors >= kRisingErrorsFloor && errors > errorsBefore;
    const bool slowing =
        link == ui::LinkState::Ok && bestRate_ > 0 && q.framesPerSecond < kLowRateShare * bestRate_;
    q.degrading = rising || slowing;
    return q;
}

void WriteLinkQuality(app::JsonWriter& j, const LinkQualityFigures& q) {
    j.key("link_quality");
    j.open('{');
    j.key("frames_per_second");
    j.number(Tenths(q.framesPerSecond), 15);
    j.key("checksum_errors_per_minute");
    j.integer(q.checksumErrorsPerMinute);
    j.key("sync_errors_per_minute");
    j.integer(q.syncErrorsPerMinute);
    j.key("seconds_since_reading");
    q.secondsSinceReading ? j.number(Tenths(std::max(0.0, *q.secondsSinceReading)), 15) : j.null();
    j.key("degrading");
    j.boolean(q.degrading);
    j.close('}');
}

} // namespace thermavik::outputs
