#include "history/history_collector.h"

#include "outputs/outputs_fixture.h"

namespace thermavik::history {
namespace {

class HistoryCollectorTest : public testing::OutputsFixture {
protected:
    void SetUp() override { app.observe(collector); }
    Millis nowMs() const { return std::chrono::duration_cast<ms>(now.time_since_epoch()).count(); }
    History history;
    HistoryCollector collector{history, clocks};
};

TEST_F(HistoryCollectorTest, KeepsEachReadingInItsSecondWithTheAlarm) {
    startOn(3);
    now = app::Clock::time_point(ms(1'798'000'000'000)); // a whole second
    for (int i = 0; i < 90; ++i) {
        frame(25, i % 16);
    }
    frame(31);
    const Bucket b = *history.at(nowMs());
    EXPECT_EQ(b.readings, 91);
    EXPECT_EQ(b.min, 2500);
    EXPECT_EQ(b.max, 3100);
    EXPECT_EQ(b.alarm(), app::Alarm::High);
    EXPECT_EQ(DrawnLimitsOf(m).upper, 30.0);
    EXPECT_EQ(DrawnLimitsOf(m).lower, 18.0);
}

TEST_F(HistoryCollectorTest, ABadChecksumIsNoReadingAndASilentBoardAFault) {
    startOn(3);
    auto chunk = Chunk(At(25));
    chunk[20] ^= 1;
    port.feed(chunk);
    EXPECT_FALSE(history.at(nowMs())->hasReading());
    for (int i = 0; i < 10; ++i) {
        after(ms(500));
        tick();
    }
    EXPECT_EQ(history.at(nowMs())->link(), ui::LinkState::Timeout);
}

TEST_F(HistoryCollectorTest, ASensorFaultBlanksTheTemperatureInTheSampleAndTheHistoryAlike) {
    startOn(3);
    auto f = At(25);
    f.sensorStatus = telemetry::kSensorError;
    after(ms(10));
    receive(f);
    EXPECT_TRUE(app::BlanksTemperature(m));
    const outputs::Sample s = outputs::SampleOf(m, now, ui::LinkState::Ok, app::Alarm::None, true);
    EXPECT_EQ(s.temperature, "");
    EXPECT_EQ(s.sensorStatus, "error");
    EXPECT_FALSE(history.at(nowMs())->hasReading());
    frame(25);
    EXPECT_FALSE(app::BlanksTemperature(m));
    EXPECT_EQ(history.at(nowMs())->readings, 1);
}

TEST_F(HistoryCollectorTest, AnAlarmIsShadedUntilTheReadingIsInsideTheLimitByTheHysteresis) {
    startOn(3);
    now = app::Clock::time_point(ms(1'798'000'000'000)); // a whole second
    const Millis start = nowMs();
    // Half a second at the upper limit, then three seconds just below it, twice; then normal.
    for (int i = 0; i < 900; ++i) {
        const int phase = i % 350;
        frame(i >= 700 ? 29 : phase < 50 ? 30 : 29, i >= 700 ? 11 : phase < 50 ? 0 : 14);
    }
    std::string shaded;
    history.forEach(start, nowMs() + kSecond, [&shaded](Millis, const Bucket& b) {
        shaded += b.alarm() == app::Alarm::High ? 'h' : '-';
    });
    EXPECT_EQ(shaded, "hhhhhhhh--") << "29.875 holds the alarm, 29.6875 ends it";
}

TEST_F(HistoryCollectorTest, NothingIsKeptBeforeTheStartUp) {
    receive(At(25));
    EXPECT_TRUE(history.empty());
}

} // namespace
} // namespace thermavik::history
