#pragma once

#include "app/json_writer.h"
#include "app/monitor_observer.h"
#include "app/shown_link.h"
#include "outputs/sample.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace thermavik::outputs {

// The link's quality at one moment, as the state and the state file report it.
struct LinkQualityFigures {
    double framesPerSecond = 0;                // valid frames, over the last kRateWindow
    long checksumErrorsPerMinute = 0;          // in the last minute
    long syncErrorsPerMinute = 0;              // chunks without a marker, in the last minute
    std::optional<double> secondsSinceReading; // none before the first reading
    bool degrading = false;
};

// Valid frames a second are taken over this long.
inline constexpr std::chrono::seconds kRateWindow{10};
// Errors (checksum and marker together) in a minute from which rising ones mark the link.
inline constexpr long kRisingErrorsFloor = 3;
// A rate of valid frames below this share of the board's usual one, on a link not yet in
// fault, marks the link.
inline constexpr double kLowRateShare = 0.5;

// Counts the link's valid frames, checksum errors and chunks without a marker in a window of
// per-second counts on the monotonic clock (two minutes, kept in place: nothing is allocated
// as frames come), and judges whether the link is degrading before it fails: its errors of the
// last minute are more than those of the minute before and at least kRisingErrorsFloor, or,
// while the link is judged sound, its rate of valid frames has fallen below kLowRateShare of
// the best rate it kept over a whole kRateWindow in this run.
class LinkQuality {
public:
    enum class Count { Frame, ChecksumError, SyncError };

    // After every event of the monitor, at `now`: a chunk that gave a reading is a frame, one
    // that raised the consecutive checksum failures or the chunks without a marker an error.
    // Counters at their ceiling (years of failures in a row) rise no more and count nothing.
    void follow(const core::Monitor& m, app::MonitorEvent event, app::SteadyClock::time_point now);

    // Counts afresh, for another board on the same link: the link's state and its counters as
    // last followed stay.
    void restart();

    // One event of the link at `now`; times never go back.
    void count(Count what, app::SteadyClock::time_point now);

    // The figures at `now`, on a link that the supervision judged `link` (as last followed
    // when not given).
    LinkQualityFigures figures(app::SteadyClock::time_point now) const;
    LinkQualityFigures figures(app::SteadyClock::time_point now, ui::LinkState link) const;

private:
    static constexpr std::size_t kSeconds = 120; // the last minute and the one before
    struct Second {
        std::int32_t frames = 0, checksumErrors = 0, syncErrors = 0;
    };

    long secondOf(app::SteadyClock::time_point t) const;
    void advanceTo(long second);
    // The counts of the seconds from `first` to `last`, those outside the window none.
    Second sum(long first, long last) const;
    // The rate over the kRateWindow that ends with `second`, at `now`.
    double rate(long second, app::SteadyClock::time_point now) const;

    std::optional<app::SteadyClock::time_point> origin_; // the first moment seen
    std::array<Second, kSeconds> seconds_{};
    long newest_ = 0; // the second seconds_ ends with
    double bestRate_ = 0;
    std::optional<app::SteadyClock::time_point> lastReading_;
    std::int32_t checksumSeen_ = 0, syncSeen_ = 0;
    app::ShownLink link_;
};

// "link_quality": {"frames_per_second":19.9, "checksum_errors_per_minute":0,
// "sync_errors_per_minute":0, "seconds_since_reading":0.1, "degrading":false}, the rates and
// the time to a tenth; seconds_since_reading null before the first reading.
void WriteLinkQuality(app::JsonWriter& j, const LinkQualityFigures& q);

} // namespace thermavik::outputs
