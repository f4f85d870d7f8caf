#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace thermavik::tools {

// A record of --record as a long run would leave it, a row a second: a daily wave with a
// shorter one on it, a warm spell each afternoon that raises the high alarm, a cold morning
// with the low alarm, a one-second spike, a link fault with no rows, and a sensor error.
struct SimulatedRecord {
    std::int64_t startMs = 1767225600000; // 2026-01-01T00:00:00Z
    int days = 7;

    // Where the marked events fall (milliseconds since the epoch, UTC).
    std::int64_t spikeMs() const;            // one row of kSpike degrees
    std::int64_t linkFaultMs() const;        // a timeout row, then nothing for kLinkFaultS
    std::int64_t warmSpellMs(int day) const; // kWarmSpellS with the high alarm
    std::int64_t coldSpellMs() const;        // kColdSpellS with the low alarm, the second night
    static constexpr double kSpike = 45;
    static constexpr int kLinkFaultS = 1800;
    static constexpr int kWarmSpellS = 1200;
    static constexpr int kColdSpellS = 900;

    // The temperature at second `s` of the run, as the board reports it (1/16 degree).
    double temperatureAt(std::int64_t s) const;
    // Writes the header and every row; returns the rows written.
    long write(std::FILE* out) const;
};

} // namespace thermavik::tools
