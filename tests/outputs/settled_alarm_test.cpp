/*
 * Checks an alarm that starts as soon as a reading reaches a limit but ends only when a reading is
 * farther inside than the hysteresis. A table drives judge() with plain readings; the fixture then
 * calls follow() after monitor events to see which of them count as a reading. The alarm keeps its
 * state between calls, so the order of readings matters.
 */
#include "app/settled_alarm.h"

#include "outputs_fixture.h"
#include "telemetry/frame.h"

#include <string>
#include <vector>

namespace thermavik::outputs {
namespace {

// The alarms after each reading, one letter a reading: n(one), h(igh), l(ow).
std::string Judged(app::SettledAlarm& alarm, const std::vector<double>& readings) {
    std::string letters;
    for (const double t : readings) {
        // The upper limit is 30 and the lower 18; one alarm object takes the whole row, so a
        // letter depends on the readings before it.
        letters += app::AlarmName(alarm.judge(t, 30, 18))[0];
    }
    return letters;
}

TEST(SettledAlarm, StartsAtALimitAndEndsOnlyInsideItByTheHysteresis) {
    // With 0.25 a high alarm ends below 30 - 0.25 = 29.75: 29.75 itself still holds, 29.6875 ends
    // it. Reaching the opposite limit switches at once: 31, then 17.5 gives "hl".
    const struct {
        const char* name;
        double hysteresis;
        std::vector<double> readings;
        std::string alarms;
    } cases[] = {
        {"in range", 0.25, {25, 29.9375, 18.0625}, "nnn"},
        {"at the upper limit, as the window", 0.25, {29.9375, 30, 30.0625}, "nhh"},
        {"at the lower limit, as the window", 0.25, {18.0625, 18, 17.9375}, "nll"},
        {"a flip at the upper limit holds", 0.25, {30, 29.9375, 30, 29.9375, 29.75}, "hhhhh"},
        {"ends below the upper limit less the hysteresis", 0.25, {30, 29.75, 29.6875}, "hhn"},
        {"ends above the lower limit plus the hysteresis", 0.25, {18, 18.25, 18.3125}, "lln"},
        {"no hysteresis: the window's judgement", 0, {30, 29.9375, 30, 18, 18.0625}, "hnhln"},
        {"high straight to low", 0.25, {31, 17.5, 18.125, 18.5}, "hlln"},
        {"low straight to high", 0.25, {17, 30, 29.8, 29.7}, "lhhn"},
        {"a wide hysteresis", 2, {30, 28.5, 28, 27.9375}, "hhhn"},
        {"below zero", 0.25, {-5.5, 18.25, 18.3125}, "lln"},
    };
    for (const auto& c : cases) {
        app::SettledAlarm alarm(c.hysteresis);
        EXPECT_EQ(Judged(alarm, c.readings), c.alarms) << c.name;
    }
}

class SettledAlarmOfTheMonitor : public testing::OutputsFixture {
protected:
    app::SettledAlarm alarm;
    app::Alarm follow(app::MonitorEvent event) { return alarm.follow(m, event); }
};

TEST_F(SettledAlarmOfTheMonitor, OnlyAFrameOfAWorkingSensorIsJudged) {
    startOn(3);
    receive(At(31));
    EXPECT_EQ(follow(app::MonitorEvent::Receive), app::Alarm::High);
    // 20 + 15/16 = 20.9375 lies well between the limits, so the alarm would end here if an error
    // frame were judged.
    telemetry::FrameFields error = At(20, 15);
    error.sensorStatus = telemetry::kSensorError;
    receive(error);
    EXPECT_EQ(s.HighAlarm, core::kFalse) << "the window's alarm ends with the error";
    EXPECT_EQ(follow(app::MonitorEvent::Receive), app::Alarm::High)
        << "a sensor error changes nothing";
    window.Timer1.tick();
    EXPECT_EQ(follow(app::MonitorEvent::Supervision), app::Alarm::High);
    port.feed(std::vector<std::uint8_t>(60, 0x55)); // no frame in the chunk
    EXPECT_EQ(follow(app::MonitorEvent::Receive), app::Alarm::High);
    receive(At(25));
    EXPECT_EQ(follow(app::MonitorEvent::Receive), app::Alarm::None);
}

} // namespace
} // namespace thermavik::outputs
