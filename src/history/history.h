#pragma once

#include "app/reported_state.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace thermavik::history {

// Milliseconds since the Unix epoch, UTC: the one time the history works in.
using Millis = std::int64_t;
constexpr Millis kSecond = 1000;

// One second of the run: the lowest, mean and highest reading in 1/100 degree, and whether
// any alarm or link fault held in it. Eight bytes, so a day is 675 KiB and a week 4.6 MiB.
struct Bucket {
    std::int16_t min = 0;
    std::int16_t mean = 0;
    std::int16_t max = 0;
    std::uint8_t flags = 0;
    std::uint8_t readings = 0; // in this second, up to 255 (the board sends about 96)

    bool hasReading() const { return readings > 0; }
    app::Alarm alarm() const;
    ui::LinkState link() const;
};
static_assert(sizeof(Bucket) == 8);

// A temperature in degrees from its stored 1/100 degree, and back (clamped to the range).
double Degrees(std::int16_t centi);
std::int16_t Centi(double degrees);

// What one pixel column of a chart shows: the range of the readings in it, their mean, and
// the states that held there.
struct Column {
    bool reading = false; // any reading in the column
    float min = 0, mean = 0, max = 0;
    bool alarm = false; // an alarm held for some of it, with the link ok
    bool linkFault = false;
    ui::LinkState link = ui::LinkState::Ok; // the first fault in it
    bool known = false; // the monitor was running (any second of the column was kept)
};

// Every second of a run (or of a record) as one bucket. Seconds follow each other in runs;
// a silence longer than kJoinGap starts a new run, so that a record of separate days keeps no
// empty buckets between them. Seconds without a reading whose states stay the same (the hours
// between the rows of a sparse record) are kept as one span rather than a bucket each, so the
// memory follows the readings, not the time they cover. Buckets are appended in time order: a
// time before the newest second counts in the newest second.
class History {
public:
    // Up to this long without a second kept, the seconds between are kept empty.
    static constexpr Millis kJoinGap = 3600 * kSecond;

    // A reading at `time`; `value` empty with a sensor error or without a reading, so that
    // the states still count for the second.
    void add(Millis time, std::optional<double> value, app::Alarm alarm, ui::LinkState link);
    // The seconds from the newest kept up to the one before `until` keep these states without
    // a reading, when they are no more than kJoinGap.
    void hold(Millis until, app::Alarm alarm, ui::LinkState link);

    bool empty() const { return runs_.empty(); }
    // The first and the newest second kept, as the start of the first and the end of the last.
    Millis first() const;
    Millis last() const;
    // The seconds kept.
    std::size_t buckets() const { return count_; }
    // Forgets the seconds before `time`, a whole summary (kCoarse seconds) at a time so that
    // the summaries stay in step; the newest second is always kept.
    void dropBefore(Millis time);
    // Gives back the room kept for growth, once nothing more is added.
    void shrink();
    // Memory held by the buckets, in bytes.
    std::size_t bytes() const;
    // Changes with every add, so a view can tell that it has to draw again.
    std::uint64_t revision() const { return revision_; }

    // The chart from `from` to `to` on `width` pixel columns: column i covers
    // [from + i * (to - from) / width, from + (i + 1) * (to - from) / width).
    std::vector<Column> query(Millis from, Millis to, int width) const;
    void query(Millis from, Millis to, int width, std::vector<Column>& out) const;

    // Each bucket from `from` to `to` with its second's start, oldest first.
    template <class F> void forEach(Millis from, Millis to, F&& f) const;

    // The bucket of the second that holds `time`, if one is kept.
    std::optional<Bucket> at(Millis time) const;

    // The summaries of 64 seconds, for wide columns.
    static constexpr int kCoarse = 64;

private:
    // Seconds a bucket each, or, without buckets, `held` seconds without a reading in the
    // states `heldFlags`.
    struct Run {
        std::int64_t second; // of the first bucket
        std::vector<Bucket> buckets;
        std::vector<Bucket> coarse;          // one a kCoarse seconds of the run, the last one open
        std::vector<std::int32_t> coarseSum; // of the readings' means, for coarse[i].mean
        std::int64_t held = 0;
        std::uint8_t heldFlags = 0;

        std::int64_t length() const { return held > 0 ? held : std::int64_t(buckets.size()); }
        std::int64_t end() const { return second + length(); }
        Bucket heldBucket() const { return Bucket{0, 0, 0, heldFlags, 0}; }
    };
    struct Sums;
    Bucket& bucketFor(std::int64_t second);
    // A new run of buckets from `second`; the last one gives back its room for growth.
    Bucket& startRun(std::int64_t second);
    void pushHeld(std::int64_t second, std::int64_t seconds, std::uint8_t flags);
    static void GiveBackRoom(Run& run);
    // Adds the buckets lo..hi (indices of the run) to a column's sums.
    static void Scan(const Run& run, std::int64_t lo, std::int64_t hi, Sums& sums);

    std::vector<Run> runs_;
    std::size_t count_ = 0;
    std::uint64_t revision_ = 0;
    // The sum of the newest second's readings, for its mean.
    double openSum_ = 0;
};

template <class F> void History::forEach(Millis from, Millis to, F&& f) const {
    for (const Run& run : runs_) {
        // The second that holds `from`, rounded down.
        const std::int64_t first = from >= 0 ? from / kSecond : -((-from + kSecond - 1) / kSecond);
        for (std::int64_t i = std::max<std::int64_t>(0, first - run.second); i < run.length();
             ++i) {
            const Millis start = (run.second + i) * kSecond;
            if (start >= to) {
                break;
            }
            f(start, run.held > 0 ? run.heldBucket() : run.buckets[std::size_t(i)]);
        }
    }
}

} // namespace thermavik::history
