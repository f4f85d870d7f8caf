#include "history/history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace thermavik::history {

namespace {

constexpr std::size_t kGrowth = 86400; // buckets, a day
constexpr std::uint8_t kHighBit = 1;
constexpr std::uint8_t kLowBit = 2;
constexpr int kLinkShift = 2;
constexpr std::uint8_t kLinkMask = 7 << kLinkShift;

std::int64_t SecondOf(Millis time) {
    return time >= 0 ? time / kSecond : -((-time + kSecond - 1) / kSecond);
}

// Where the link is not ok there is no reading, so no alarm either, whatever was held before.
std::uint8_t FlagsOf(app::Alarm alarm, ui::LinkState link) {
    if (link != ui::LinkState::Ok) {
        alarm = app::Alarm::None;
    }
    std::uint8_t flags = alarm == app::Alarm::High  ? kHighBit
                         : alarm == app::Alarm::Low ? kLowBit
                                                    : 0;
    return flags | std::uint8_t(std::uint8_t(link) << kLinkShift);
}

// The states of a second, or of a summary, with one more second's: any alarm counts, and the
// first link fault stays.
std::uint8_t MergeFlags(std::uint8_t into, std::uint8_t from) {
    std::uint8_t merged = into | (from & (kHighBit | kLowBit));
    if ((into & kLinkMask) == 0) {
        merged |= from & kLinkMask;
    }
    return merged;
}

} // namespace

// The running sums of one column.
struct History::Sums {
    int min = std::numeric_limits<int>::max();
    int max = std::numeric_limits<int>::min();
    std::int64_t meanSum = 0;
    std::int64_t seconds = 0; // with a reading
    std::uint8_t flags = 0;
    bool known = false;

    void addSecond(const Bucket& b) {
        known = true;
        flags = MergeFlags(flags, b.flags);
        if (b.hasReading()) {
            min = std::min<int>(min, b.min);
            max = std::max<int>(max, b.max);
            meanSum += b.mean;
            ++seconds;
        }
    }
    void addHeld(std::uint8_t held) {
        known = true;
        flags = MergeFlags(flags, held);
    }
    void addSummary(const Bucket& b, std::int32_t sum) {
        known = true;
        flags = MergeFlags(flags, b.flags);
        if (b.readings > 0) {
            min = std::min<int>(min, b.min);
            max = std::max<int>(max, b.max);
            meanSum += sum;
            seconds += b.readings;
        }
    }
    void into(Column& c) const {
        c.known = known;
        c.alarm = (flags & (kHighBit | kLowBit)) != 0;
        c.linkFault = (flags & kLinkMask) != 0;
        c.link = ui::LinkState((flags & kLinkMask) >> kLinkShift);
        c.reading = seconds > 0;
        if (c.reading) {
            c.min = float(Degrees(std::int16_t(min)));
            c.max = float(Degrees(std::int16_t(max)));
            c.mean = float(double(meanSum) / double(seconds) / 100.0);
        }
    }
};

app::Alarm Bucket::alarm() const {
    if ((flags & kLowBit) != 0) {
        return app::Alarm::Low;
    }
    return (flags & kHighBit) != 0 ? app::Alarm::High : app::Alarm::None;
}

ui::LinkState Bucket::link() const {
    return ui::LinkState((flags & kLinkMask) >> kLinkShift);
}

double Degrees(std::int16_t centi) {
    return centi / 100.0;
}

std::int16_t Centi(double degrees) {
    const double centi = std::round(degrees * 100.0);
    return std::int16_t(std::clamp(centi, -32767.0, 32767.0));
}

void History::add(Millis time, std::optional<double> value, app::Alarm alarm, ui::LinkState link) {
    Bucket& b = bucketFor(SecondOf(time));
    Run* run = &runs_.back();
    const std::size_t index = std::size_t(&b - run->buckets.data());
    const Bucket before = b;
    b.flags = MergeFlags(b.flags, FlagsOf(alarm, link));
    if (value && b.readings < std::numeric_limits<std::uint8_t>::max()) {
        const std::int16_t centi = Centi(*value);
        b.min = b.hasReading() ? std::min(b.min, centi) : centi;
        b.max = b.hasReading() ? std::max(b.max, centi) : centi;
        openSum_ += centi;
        ++b.readings;
        b.mean = std::int16_t(std::lround(openSum_ / b.readings));
    }
    // The summary follows the bucket: its range only widens, its mean sum moves.
    Bucket& s = run->coarse[index / kCoarse];
    std::int32_t& sum = run->coarseSum[index / kCoarse];
    s.flags = MergeFlags(s.flags, b.flags);
    if (b.hasReading()) {
        s.min = s.readings > 0 ? std::min(s.min, b.min) : b.min;
        s.max = s.readings > 0 ? std::max(s.max, b.max) : b.max;
        sum += b.mean - (before.hasReading() ? before.mean : 0);
        s.readings += before.hasReading() ? 0 : 1;
    }
    ++revision_;
}

void History::hold(Millis until, app::Alarm alarm, ui::LinkState link) {
    if (runs_.empty()) {
        return;
    }
    const std::int64_t end = runs_.back().end();
    const std::int64_t gap = SecondOf(until) - end;
    if (gap <= 0 || gap * kSecond > kJoinGap) {
        return;
    }
    const std::uint8_t flags = FlagsOf(alarm, link);
    Run& run = runs_.back();
    if (run.held > 0 && run.heldFlags == flags) {
        run.held += gap;
        count_ += std::size_t(gap);
        ++revision_;
    } else if (run.held == 0 && gap <= kCoarse) {
        for (std::int64_t s = end; s < end + gap; ++s) {
            add(s * kSecond, std::nullopt, alarm, link);
        }
    } else {
        pushHeld(end, gap, flags);
    }
}

Bucket& History::bucketFor(std::int64_t second) {
    if (runs_.empty()) {
        return startRun(second);
    }
    Run& run = runs_.back();
    const std::int64_t end = run.end();
    if (second < end) {
        if (run.held == 0) {
            return run.buckets.back(); // a clock set back counts in the newest second
        }
        // The newest second of a span becomes a bucket of its own, in the span's states.
        const std::uint8_t flags = run.heldFlags;
        if (--run.held == 0) {
            runs_.pop_back();
        }
        --count_;
        Bucket& b = startRun(end - 1);
        b.flags = flags;
        return b;
    }
    const std::int64_t gap = second - end;
    if (gap * kSecond > kJoinGap) {
        return startRun(second);
    }
    if (run.held > 0 || gap > kCoarse) {
        if (gap > 0) {
            pushHeld(end, gap, 0); // kept, without a reading or a state
        }
        return startRun(second);
    }
    count_ += std::size_t(gap + 1);
    const std::size_t size = std::size_t(second - run.second + 1);
    if (size > run.buckets.capacity()) {
        // A day at a time, not twice the size: a long run keeps little spare room.
        run.buckets.reserve(size + std::max<std::size_t>(kGrowth, size / 8));
    }
    run.buckets.resize(size);
    const std::size_t groups = (run.buckets.size() + kCoarse - 1) / kCoarse;
    run.coarse.resize(groups);
    run.coarseSum.resize(groups);
    openSum_ = 0;
    return run.buckets.back();
}

void History::GiveBackRoom(Run& run) {
    run.buckets.shrink_to_fit();
    run.coarse.shrink_to_fit();
    run.coarseSum.shrink_to_fit();
}

Bucket& History::startRun(std::int64_t second) {
    if (!runs_.empty()) {
        GiveBackRoom(runs_.back());
    }
    runs_.push_back(Run{second, {Bucket{}}, {Bucket{}}, {0}});
    ++count_;
    openSum_ = 0;
    return runs_.back().buckets.back();
}

void History::pushHeld(std::int64_t second, std::int64_t seconds, std::uint8_t flags) {
    if (!runs_.empty()) {
        GiveBackRoom(runs_.back());
    }
    runs_.push_back(Run{second, {}, {}, {}, seconds, flags});
    count_ += std::size_t(seconds);
    ++revision_;
}

Millis History::first() const {
    return runs_.empty() ? 0 : runs_.front().second * kSecond;
}

Millis History::last() const {
    if (runs_.empty()) {
        return 0;
    }
    return runs_.back().end() * kSecond;
}

void History::dropBefore(Millis time) {
    const std::int64_t cut = SecondOf(time);
    std::size_t whole = 0;
    while (whole + 1 < runs_.size() && runs_[whole].end() <= cut) {
        count_ -= std::size_t(runs_[whole].length());
        ++whole;
    }
    runs_.erase(runs_.begin(), runs_.begin() + std::ptrdiff_t(whole));
    if (runs_.empty() || cut <= runs_.front().second) {
        revision_ += whole > 0 ? 1 : 0;
        return;
    }
    Run& run = runs_.front();
    std::int64_t dropped = 0;
    if (run.held > 0) {
        dropped = std::min(cut - run.second, run.held - 1);
        run.held -= dropped;
    } else {
        // Never the group of the newest bucket, which is still being filled.
        const auto groups = std::min<std::int64_t>((cut - run.second) / kCoarse,
                                                   std::int64_t(run.buckets.size() - 1) / kCoarse);
        dropped = groups * kCoarse;
        run.buckets.erase(run.buckets.begin(), run.buckets.begin() + std::ptrdiff_t(dropped));
        run.coarse.erase(run.coarse.begin(), run.coarse.begin() + std::ptrdiff_t(groups));
        run.coarseSum.erase(run.coarseSum.begin(), run.coarseSum.begin() + std::ptrdiff_t(groups));
    }
    run.second += dropped;
    count_ -= std::size_t(dropped);
    revision_ += whole > 0 || dropped > 0 ? 1 : 0;
}

void History::shrink() {
    for (Run& run : runs_) {
        GiveBackRoom(run);
    }
    runs_.shrink_to_fit();
}

std::size_t History::bytes() const {
    std::size_t total = 0;
    for (const Run& run : runs_) {
        total += run.buckets.capacity() * sizeof(Bucket) + run.coarse.capacity() * sizeof(Bucket) +
                 run.coarseSum.capacity() * sizeof(std::int32_t);
    }
    return total + runs_.capacity() * sizeof(Run);
}

std::optional<Bucket> History::at(Millis time) const {
    const std::int64_t second = SecondOf(time);
    // The first run that ends after the second: runs are in time order.
    const auto run = std::upper_bound(runs_.begin(), runs_.end(), second,
                                      [](std::int64_t s, const Run& r) { return s < r.end(); });
    if (run == runs_.end() || second < run->second) {
        return std::nullopt;
    }
    return run->held > 0 ? run->heldBucket() : run->buckets[std::size_t(second - run->second)];
}

std::vector<Column> History::query(Millis from, Millis to, int width) const {
    std::vector<Column> out;
    query(from, to, width, out);
    return out;
}

void History::query(Millis from, Millis to, int width, std::vector<Column>& out) const {
    out.assign(std::size_t(std::max(width, 0)), Column{});
    if (width <= 0 || to <= from) {
        return;
    }
    const double span = double(to - from);
    for (int i = 0; i < width; ++i) {
        const Millis start = from + Millis(span * i / width);
        const Millis end = std::max(from + Millis(span * (i + 1) / width), start + 1);
        // The seconds that touch the column: a column narrower than a second shows its second.
        const std::int64_t s0 = SecondOf(start);
        const std::int64_t s1 = SecondOf(end - 1) + 1;
        Sums sums;
        // The first run that may end after s0: runs are in time order.
        auto run = std::upper_bound(runs_.begin(), runs_.end(), s0,
                                    [](std::int64_t s, const Run& r) { return s < r.end(); });
        for (; run != runs_.end() && run->second < s1; ++run) {
            const std::int64_t lo = std::max(s0, run->second) - run->second;
            const std::int64_t hi = std::min(s1, run->end()) - run->second;
            if (run->held > 0) {
                sums.addHeld(run->heldFlags);
            } else if (lo < hi) {
                Scan(*run, lo, hi, sums);
            }
        }
        sums.into(out[std::size_t(i)]);
    }
}

void History::Scan(const Run& run, std::int64_t lo, std::int64_t hi, Sums& sums) {
    // Whole summaries between the first and the last group boundary, seconds at the edges.
    const std::int64_t groupLo = (lo + kCoarse - 1) / kCoarse;
    const std::int64_t groupHi = hi / kCoarse;
    if (groupHi - groupLo < 2) {
        for (std::int64_t i = lo; i < hi; ++i) {
            sums.addSecond(run.buckets[std::size_t(i)]);
        }
        return;
    }
    for (std::int64_t i = lo; i < groupLo * kCoarse; ++i) {
        sums.addSecond(run.buckets[std::size_t(i)]);
    }
    for (std::int64_t g = groupLo; g < groupHi; ++g) {
        sums.addSummary(run.coarse[std::size_t(g)], run.coarseSum[std::size_t(g)]);
    }
    for (std::int64_t i = groupHi * kCoarse; i < hi; ++i) {
        sums.addSecond(run.buckets[std::size_t(i)]);
    }
}

} // namespace thermavik::history
