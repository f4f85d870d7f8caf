#include "history/bucket_csv.h"
#include "history/history.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

namespace thermavik::history {
namespace {

constexpr Millis kStart = 1'767'225'600'000; // 2026-01-01T00:00:00Z

TEST(History, EachSecondKeepsItsLowestMeanAndHighestReading) {
    History h;
    h.add(kStart + 100, 20.0, app::Alarm::None, ui::LinkState::Ok);
    h.add(kStart + 400, 22.5, app::Alarm::None, ui::LinkState::Ok);
    h.add(kStart + 900, 21.0, app::Alarm::None, ui::LinkState::Ok);
    h.add(kStart + 1200, 30.0, app::Alarm::High, ui::LinkState::Ok);
    ASSERT_EQ(h.buckets(), 2u);
    const Bucket first = *h.at(kStart);
    EXPECT_EQ(first.min, 2000);
    EXPECT_EQ(first.max, 2250);
    EXPECT_EQ(first.mean, 2117); // 21.1667
    EXPECT_EQ(first.readings, 3);
    EXPECT_EQ(first.alarm(), app::Alarm::None);
    EXPECT_EQ(h.at(kStart + 1000)->alarm(), app::Alarm::High);
    EXPECT_EQ(h.first(), kStart);
    EXPECT_EQ(h.last(), kStart + 2000);
}

TEST(History, ASecondWithoutReadingKeepsItsStates) {
    History h;
    h.add(kStart, std::nullopt, app::Alarm::None, ui::LinkState::Timeout);
    const Bucket b = *h.at(kStart);
    EXPECT_FALSE(b.hasReading());
    EXPECT_EQ(b.link(), ui::LinkState::Timeout);
    // The first fault of the second stays; an alarm in any part of it counts.
    h.add(kStart + 500, 25.0, app::Alarm::Low, ui::LinkState::Ok);
    EXPECT_EQ(h.at(kStart)->link(), ui::LinkState::Timeout);
    EXPECT_EQ(h.at(kStart)->alarm(), app::Alarm::Low);
}

TEST(History, ABucketIsEightBytesSoAWeekFitsInAFewMegabytes) {
    History h;
    for (Millis s = 0; s < 7 * 86400; ++s) {
        h.add(kStart + s * kSecond, 24.0, app::Alarm::None, ui::LinkState::Ok);
    }
    EXPECT_EQ(sizeof(Bucket), 8u);
    EXPECT_EQ(h.buckets(), 7u * 86400u);
    EXPECT_LT(h.bytes(), std::size_t(7) << 20) << h.bytes();
}

TEST(History, DroppingTheOldSecondsLeavesTheRestAsItWas) {
    History h;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> temperature(18.0, 26.0);
    // A run, an hour held without readings, a silence that starts a new run, another run.
    for (Millis s = 0; s < 1000; ++s) {
        h.add(kStart + s * kSecond, temperature(random), app::Alarm::None, ui::LinkState::Ok);
    }
    h.hold(kStart + 4600 * kSecond, app::Alarm::None, ui::LinkState::Timeout);
    for (Millis s = 9000; s < 12000; ++s) {
        h.add(kStart + s * kSecond, temperature(random), app::Alarm::High, ui::LinkState::Ok);
    }
    const Millis to = h.last();
    for (const Millis cut : {500, 2000, 9100, 9300, 11990, 20000}) {
        const Millis from = std::max(kStart + cut * kSecond, h.first());
        const std::vector<Column> before = h.query(from, to, 37);
        const std::size_t buckets = h.buckets();
        h.dropBefore(kStart + cut * kSecond);
        EXPECT_LE(h.first(), kStart + cut * kSecond) << cut;
        EXPECT_GT(h.first() + Millis(History::kCoarse) * kSecond, std::min(from, to - kSecond))
            << cut;
        EXPECT_EQ(h.last(), to) << cut;
        std::size_t kept = 0;
        h.forEach(h.first(), to, [&kept](Millis, const Bucket&) { ++kept; });
        EXPECT_EQ(h.buckets(), kept) << cut;
        EXPECT_LE(h.buckets(), buckets) << cut;
        const std::vector<Column> after = h.query(from, to, 37);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(std::tie(after[i].reading, after[i].min, after[i].mean, after[i].max,
                               after[i].alarm, after[i].linkFault, after[i].known),
                      std::tie(before[i].reading, before[i].min, before[i].mean, before[i].max,
                               before[i].alarm, before[i].linkFault, before[i].known))
                << cut << " column " << i;
        }
    }
    EXPECT_TRUE(h.at(to - kSecond)); // the newest second stays
}

TEST(History, ALongSilenceStartsANewRunAndAShortOneIsKeptEmpty) {
    History h;
    h.add(kStart, 20.0, app::Alarm::None, ui::LinkState::Ok);
    h.add(kStart + 10 * kSecond, 21.0, app::Alarm::None, ui::LinkState::Ok);
    EXPECT_EQ(h.buckets(), 11u);
    EXPECT_FALSE(h.at(kStart + 5 * kSecond)->hasReading());
    h.add(kStart + 86400 * kSecond, 22.0, app::Alarm::None, ui::LinkState::Ok);
    EXPECT_EQ(h.buckets(), 12u) << "a day without the monitor keeps no buckets";
    EXPECT_FALSE(h.at(kStart + 3600 * 5 * kSecond));
    const auto columns = h.query(kStart, kStart + 86401 * kSecond, 10);
    EXPECT_TRUE(columns.front().reading);
    EXPECT_FALSE(columns[5].known);
    EXPECT_TRUE(columns.back().reading);
}

TEST(History, SecondsHeldInOneStateReadAsTheSecondsTheyStandFor) {
    // Half an hour of a pulled adapter between two readings, held as one span in the one and
    // second by second in the other.
    History held, each;
    for (History* h : {&held, &each}) {
        h->add(kStart, 20.0, app::Alarm::None, ui::LinkState::Ok);
        h->add(kStart + kSecond, std::nullopt, app::Alarm::Low, ui::LinkState::Closed);
    }
    held.hold(kStart + 1801 * kSecond, app::Alarm::Low, ui::LinkState::Closed);
    for (Millis s = 2; s < 1801; ++s) {
        each.add(kStart + s * kSecond, std::nullopt, app::Alarm::Low, ui::LinkState::Closed);
    }
    for (History* h : {&held, &each}) {
        h->add(kStart + 900 * kSecond, 23.0, app::Alarm::Low, ui::LinkState::Ok); // set back
        h->add(kStart + 1801 * kSecond, 21.0, app::Alarm::None, ui::LinkState::Ok);
        h->add(kStart + 1801 * kSecond - 1, 22.0, app::Alarm::None, ui::LinkState::Ok); // set back
    }
    EXPECT_EQ(held.buckets(), each.buckets());
    EXPECT_EQ(held.last(), each.last());
    held.shrink();
    each.shrink();
    EXPECT_LT(held.bytes(), each.bytes() / 10);
    EXPECT_EQ(held.at(kStart + 900 * kSecond)->link(), ui::LinkState::Closed);
    EXPECT_EQ(held.at(kStart + 1800 * kSecond)->max, 2300) << "in the newest second";
    for (const int width : {7, 600, 4000}) {
        const auto a = held.query(kStart - 5 * kSecond, kStart + 1810 * kSecond, width);
        const auto b = each.query(kStart - 5 * kSecond, kStart + 1810 * kSecond, width);
        for (int i = 0; i < width; ++i) {
            const Column &x = a[std::size_t(i)], &y = b[std::size_t(i)];
            ASSERT_EQ(std::tie(x.known, x.reading, x.alarm, x.linkFault, x.min, x.max),
                      std::tie(y.known, y.reading, y.alarm, y.linkFault, y.min, y.max))
                << width << " columns, column " << i;
        }
    }
    EXPECT_EQ(BucketsCsv(held, kStart, kStart + 1810 * kSecond),
              BucketsCsv(each, kStart, kStart + 1810 * kSecond));
}

TEST(History, AClockSetBackCountsInTheNewestSecond) {
    History h;
    h.add(kStart + 5 * kSecond, 20.0, app::Alarm::None, ui::LinkState::Ok);
    h.add(kStart, 26.0, app::Alarm::None, ui::LinkState::Ok);
    EXPECT_EQ(h.buckets(), 1u);
    EXPECT_EQ(h.at(kStart + 5 * kSecond)->max, 2600);
}

TEST(History, AOneSecondSpikeInAWeekStillShowsInItsColumn) {
    History h;
    const Millis spike = kStart + (3 * 86400 + 1234) * kSecond;
    for (Millis s = 0; s < 7 * 86400; ++s) {
        const Millis t = kStart + s * kSecond;
        h.add(t, t == spike ? 45.0 : 24.0, app::Alarm::None, ui::LinkState::Ok);
    }
    const int width = 800;
    const auto columns = h.query(h.first(), h.last(), width);
    int high = 0;
    for (const Column& c : columns) {
        high += c.max > 44 ? 1 : 0;
        EXPECT_GE(c.min, 23.99f);
    }
    EXPECT_EQ(high, 1);
    const int column = int((spike - h.first()) * width / (h.last() - h.first()));
    EXPECT_FLOAT_EQ(columns[std::size_t(column)].max, 45.0f);
    EXPECT_LT(columns[std::size_t(column)].mean, 24.1f) << "the mean line hardly moves";
}

// The summaries of 64 seconds give the same columns as the seconds one by one.
TEST(History, WideColumnsReadTheSameAsTheSecondsTheyCover) {
    History h;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(10, 40);
    for (Millis s = 0; s < 20000; ++s) {
        const bool reading = random() % 10 != 0;
        const auto alarm = random() % 500 == 0 ? app::Alarm::High : app::Alarm::None;
        const auto link = random() % 700 == 0 ? ui::LinkState::Sync : ui::LinkState::Ok;
        for (int k = 0; k < 3; ++k) {
            h.add(kStart + s * kSecond + k * 300,
                  reading ? std::optional(value(random)) : std::nullopt, alarm, link);
        }
    }
    for (const int width : {7, 100, 333}) {
        SCOPED_TRACE(width);
        const Millis from = kStart + 123 * kSecond, to = kStart + 19'000 * kSecond;
        const auto columns = h.query(from, to, width);
        for (int i = 0; i < width; ++i) {
            const Millis a = from + Millis(double(to - from) * i / width);
            const Millis b = from + Millis(double(to - from) * (i + 1) / width);
            int lo = 1 << 20, hi = -(1 << 20), n = 0;
            double sum = 0;
            bool alarm = false, fault = false;
            h.forEach(a, b, [&](Millis, const Bucket& k) {
                alarm |= k.alarm() != app::Alarm::None;
                fault |= k.link() != ui::LinkState::Ok;
                if (k.hasReading()) {
                    lo = std::min<int>(lo, k.min);
                    hi = std::max<int>(hi, k.max);
                    sum += k.mean;
                    ++n;
                }
            });
            const Column& c = columns[std::size_t(i)];
            ASSERT_EQ(c.reading, n > 0) << i;
            EXPECT_FLOAT_EQ(c.min, float(lo / 100.0)) << i;
            EXPECT_FLOAT_EQ(c.max, float(hi / 100.0)) << i;
            EXPECT_NEAR(c.mean, sum / n / 100.0, 1e-4) << i;
            EXPECT_EQ(c.alarm, alarm) << i;
            EXPECT_EQ(c.linkFault, fault) << i;
        }
    }
}

TEST(History, ColumnsNarrowerThanASecondShowTheirSecond) {
    History h;
    h.add(kStart + 500, 20.0, app::Alarm::None, ui::LinkState::Ok);
    h.add(kStart + 1500, 21.0, app::Alarm::None, ui::LinkState::Ok);
    const auto columns = h.query(kStart, kStart + 2 * kSecond, 4);
    EXPECT_FLOAT_EQ(columns[0].max, 20.0f);
    EXPECT_FLOAT_EQ(columns[1].max, 20.0f);
    EXPECT_FLOAT_EQ(columns[2].max, 21.0f);
    EXPECT_FLOAT_EQ(columns[3].max, 21.0f);
}

TEST(BucketsCsv, ARowASecondWithItsStates) {
    History h;
    h.add(kStart + 250, 20.0, app::Alarm::None, ui::LinkState::Ok);
    h.add(kStart + 750, 21.5, app::Alarm::High, ui::LinkState::Ok);
    h.add(kStart + 1250, std::nullopt, app::Alarm::None, ui::LinkState::Timeout);
    h.add(kStart + 2250, 19.0, app::Alarm::None, ui::LinkState::Ok);
    EXPECT_EQ(BucketsCsv(h, kStart, kStart + 2 * kSecond),
              "time,min,mean,max,alarm,link\r\n"
              "2026-01-01T00:00:00.000Z,20.00,20.75,21.50,high,ok\r\n"
              "2026-01-01T00:00:01.000Z,,,,none,timeout\r\n");
}

} // namespace
} // namespace thermavik::history
