#include "history/axis.h"
#include "history/time_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace thermavik::history {
namespace {

constexpr Millis kStart = 1'767'225'600'000; // 2026-01-01T00:00:00Z

TEST(TimeText, RecordTimes) {
    EXPECT_EQ(ParseRecordTime("2026-01-01T00:00:00.000Z"), kStart);
    EXPECT_EQ(ParseRecordTime("2026-01-01T00:00:01.250Z"), kStart + 1250);
    EXPECT_EQ(ParseRecordTime("2026-01-01T00:00:01Z"), kStart + 1000);
    EXPECT_EQ(ParseRecordTime("2024-02-29T23:59:59.999Z"), 1'709'251'199'999);
    for (const char* bad :
         {"", "2026-01-01 00:00:00.000Z", "2026-01-01T00:00:00.000", "2026-01-01T24:00:00.000Z",
          "2026-00-01T00:00:00.000Z", "2026-01-01T00:00:0x.000Z", "2026-01-01T00:00:00,000Z"}) {
        EXPECT_FALSE(ParseRecordTime(bad)) << bad;
    }
    EXPECT_EQ(UtcMillisText(kStart + 1250), "2026-01-01T00:00:01.250Z");
}

TEST(TimeText, OptionTimesInUtcAndLocalTime) {
    EXPECT_EQ(ParseTimeOption("2026-01-01Z"), kStart);
    EXPECT_EQ(ParseTimeOption("2026-01-01T10:15Z"), kStart + (10 * 60 + 15) * 60'000);
    EXPECT_EQ(ParseTimeOption("2026-01-01 10:15:30Z"), kStart + (10 * 3600 + 15 * 60 + 30) * 1000);
    EXPECT_EQ(ParseTimeOption("2026-01-01T10:15:30.5Z"), std::nullopt);
    EXPECT_EQ(ParseTimeOption("2026-01-01T10:15:30.500Z"),
              kStart + (10 * 3600 + 15 * 60 + 30) * 1000 + 500);
    for (const char* bad : {"", "yesterday", "2026-01-01T", "2026-01-01T10", "2026-01-01T10:15:3",
                            "2026-01-01Z1", "2026-01-01T25:00"}) {
        EXPECT_FALSE(ParseTimeOption(bad)) << bad;
    }
#ifndef _WIN32 // a POSIX TZ rule; Windows takes its zone from the system
    // Local time is the zone's: one an hour ahead of UTC, in winter.
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(ParseTimeOption("2026-01-01T01:00"), kStart);
    EXPECT_EQ(ParseTimeOption("2026-07-01T02:00"), ParseTimeOption("2026-07-01T00:00Z"));
    if (before) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
#endif
}

TEST(TimeAxis, StepsFromSecondsToDaysOnWholeLocalTimes) {
    constexpr Millis kMinute = 60'000, kHour = 60 * kMinute, kDay = 24 * kHour;
    const struct {
        const char* name;
        Millis span;
        Millis step;
    } cases[] = {
        {"five seconds", 5 * kSecond, kSecond},
        {"a minute", kMinute, 10 * kSecond},
        {"an hour", kHour, 10 * kMinute},
        {"a day", kDay, 3 * kHour},
        {"a week", 7 * kDay, kDay},
        {"a month", 30 * kDay, 7 * kDay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Millis from = kStart + 1234;
        const TimeTicks ticks = TimeTicksFor(from, from + c.span, 800, 90, 0);
        EXPECT_EQ(ticks.step, c.step);
        ASSERT_FALSE(ticks.at.empty());
        EXPECT_GE(ticks.at.front(), from);
        EXPECT_EQ(ticks.at.front() % std::min(c.step, kDay), 0);
    }
    // Whole days of a zone two hours ahead fall at 22:00 UTC.
    const TimeTicks days = TimeTicksFor(kStart, kStart + 7 * kDay, 800, 90, 7200);
    EXPECT_EQ(days.at.front(), kStart + 22 * kHour);
}

TEST(ValueAxis, NiceStepsAroundTheReadings) {
    const ValueAxis a = ValueAxisFor(18, 30, 400, 36);
    EXPECT_EQ(a.step, 2);
    EXPECT_LE(a.low, 18);
    EXPECT_GE(a.high, 30);
    const ValueAxis flat = ValueAxisFor(25, 25, 400, 36);
    EXPECT_LT(flat.low, 25);
    EXPECT_GT(flat.high, 25);
    const ValueAxis none = ValueAxisFor(HUGE_VAL, -HUGE_VAL, 400, 36);
    EXPECT_LT(none.low, none.high);
}

} // namespace
} // namespace thermavik::history
