#include "telemetry/temperature.h"

#include "support/monitor_fixture.h"

namespace thermavik::telemetry {
namespace {

using core::colours::kDarkBlue;
using core::colours::kDarkRed;
using core::colours::kGreen;
using core::colours::kRed;
using core::colours::kYellow;

TEST(FormatTemperature, FollowsBothPatternsAndTheSignFlag) {
    const struct {
        std::uint8_t sign, whole, frac;
        const char* text;
    } cases[] = {
        {0, 0, 0, "0.0000"},     {0, 0, 1, "0.0625"},     {0, 0, 16, "1.0000"},
        {0, 25, 0, "25.0000"},   {0, 25, 8, "25.5000"},   {0, 125, 15, "125.9375"},
        {0x45, 5, 8, "-5.5000"}, {0x45, 0, 4, "-0.2500"}, {0x45, 0, 0, "-0.0000"},
        {0x44, 3, 0, "3.0000"},  {0, 1, 24, "2.5000"},    {0, 255, 255, "270.9375"},
    };
    for (const auto& c : cases) {
        core::MonitorState s;
        s.FmtSignFlag = c.sign;
        s.FmtTempWhole = c.whole;
        s.FmtTempFrac = c.frac;
        FormatTemperature(s);
        EXPECT_EQ(s.TempText, c.text) << int(c.sign) << ' ' << int(c.whole) << ' ' << int(c.frac);
        EXPECT_EQ(s.TempStep, 0.0625);
    }
}

// One board's state frame after frame: a frame like the last leaves every figure as it was,
// and any byte that changes, the sign's alone included, is written out again.
TEST(FormatTemperature, EachFrameOfOneStateReadsItsOwnBytes) {
    const struct {
        std::uint8_t sign, whole, frac;
        const char* text;
        double value;
    } frames[] = {
        {0, 25, 8, "25.5000", 25.5},     {0, 25, 8, "25.5000", 25.5},
        {0x45, 25, 8, "-25.5000", 25.5}, {0x45, 25, 8, "-25.5000", 25.5},
        {0, 25, 8, "25.5000", 25.5},     {0, 25, 9, "25.5625", 25.5625},
        {0, 26, 9, "26.5625", 26.5625},  {0, 0, 9, "0.5625", 0.5625},
        {0x45, 0, 9, "-0.5625", 0.5625}, {0, 0, 9, "0.5625", 0.5625},
    };
    core::MonitorState s;
    for (const auto& f : frames) {
        s.FmtSignFlag = f.sign;
        s.FmtTempWhole = f.whole;
        s.FmtTempFrac = f.frac;
        FormatTemperature(s);
        EXPECT_EQ(s.TempText, f.text) << int(f.sign) << ' ' << int(f.whole) << ' ' << int(f.frac);
        EXPECT_EQ(s.TempValue, f.value) << f.text;
        EXPECT_EQ(s.TempWholeValue, f.whole) << f.text;
        EXPECT_EQ(s.TempFracValue, f.frac) << f.text;
    }
}

class AlarmTest : public testing::MonitorFixture {
protected:
    void SetUp() override { startOn(3); }
};

TEST_F(AlarmTest, LimitsCountAsAlarmsAtAndBeyondThem) {
    const struct {
        const char* name;
        int whole, sixteenths;
        bool negative;
        bool high, low;
    } cases[] = {
        {"at the upper limit", 30, 0, false, true, false},
        {"just inside the upper", 29, 15, false, false, false},
        {"at the lower limit", 18, 0, false, false, true},
        {"just inside the lower", 18, 1, false, false, false},
        {"negative", 5, 8, true, false, true},
        {"minus zero", 0, 0, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receive(At(c.whole, c.sixteenths, c.negative));
        EXPECT_EQ(s.HighAlarm, core::ToFlag(c.high));
        EXPECT_EQ(s.LowAlarm, core::ToFlag(c.low));
        EXPECT_EQ(s.AnyAlarm, core::ToFlag(c.high || c.low));
        if (c.high) {
            EXPECT_EQ(window.Label3.caption(), "  警告，高温报警！");
            EXPECT_EQ(window.LabSJ[5].foreColor(), kDarkRed);
        }
        if (c.low) {
            EXPECT_EQ(window.Label3.caption(), "  警告，低温报警！");
            EXPECT_EQ(window.LabSJ[6].foreColor(), kDarkRed);
        }
        if (!c.high && !c.low) {
            EXPECT_EQ(window.LabSJ[5].foreColor(), kDarkBlue);
            EXPECT_EQ(window.LabSJ[6].foreColor(), kDarkBlue);
            EXPECT_TRUE(window.LEDG.visible());
        }
    }
}

TEST_F(AlarmTest, TheNormalTextAndTheCurveColourFollowOneFrameLate) {
    receive(At(25));
    EXPECT_EQ(window.ShiWenQXPicture.ops().back().colour, kYellow);
    receive(At(31));
    EXPECT_EQ(window.Label3.caption(), "  警告，高温报警！");
    EXPECT_EQ(window.ShiWenQXPicture.ops().back().colour, kYellow) << "drawn before the check";
    receive(At(31));
    EXPECT_EQ(window.ShiWenQXPicture.ops().back().colour, kRed);

    receive(At(25));
    EXPECT_EQ(window.Label3.caption(), "  警告，高温报警！") << "the alarm text stays one frame";
    EXPECT_EQ(window.LabSJ[5].foreColor(), kDarkBlue);
    EXPECT_TRUE(window.LEDG.visible());
    EXPECT_EQ(window.ShiWenQXPicture.ops().back().colour, kRed);
    receive(At(25));
    EXPECT_EQ(window.Label3.caption(), " 已联机，温度正常！");
    EXPECT_EQ(window.Label3.foreColor(), kGreen);
    EXPECT_EQ(window.ShiWenQXPicture.ops().back().colour, kYellow);
}

TEST_F(AlarmTest, ASensorFaultKeepsTheStatusTextAndTheBigDisplay) {
    receive(At(25));
    FrameFields f = At(31);
    f.sensorStatus = kSensorError;
    receive(f);
    EXPECT_EQ(s.HighAlarm, core::kTrue);
    EXPECT_EQ(s.AnyAlarm, core::kTrue);
    EXPECT_EQ(window.LabSJ[5].foreColor(), kDarkRed);
    EXPECT_EQ(window.Label3.caption(), "DS18B20温度传感器错误！");
    EXPECT_EQ(window.shiwenLabel3.caption(), "25.0000") << "not updated during a sensor fault";
    EXPECT_EQ(window.Label4.caption(), "31.0000 ℃") << "the legend still shows the frame";

    f = At(20);
    f.sensorStatus = kSensorError;
    receive(f);
    EXPECT_EQ(window.Label3.caption(), "DS18B20温度传感器错误！");
    EXPECT_EQ(s.StatusText, " 已联机，温度正常！") << "the all-normal step still runs";
    EXPECT_TRUE(window.LEDG.visible());
}

TEST_F(AlarmTest, LimitTextsTakeTheirFourDecimalForm) {
    EXPECT_EQ(s.UpperLimitText, "30");
    receive(At(25));
    EXPECT_EQ(s.UpperLimitText, "30.0000");
    EXPECT_EQ(s.LowerLimitText, "18.0000");
    EXPECT_EQ(window.LabSJ[5].caption(), "30.0000 ℃");
    EXPECT_EQ(window.LabSJ[6].caption(), "18.0000 ℃");
}

TEST_F(AlarmTest, BothAlarmsAtOnceLeaveTheLowText) {
    s.LowerLimitText = "40";
    receive(At(35));
    EXPECT_EQ(s.HighAlarm, core::kTrue);
    EXPECT_EQ(s.LowAlarm, core::kTrue);
    EXPECT_EQ(window.Label3.caption(), "  警告，低温报警！");
    EXPECT_EQ(window.LabSJ[5].foreColor(), kDarkRed);
    EXPECT_EQ(window.LabSJ[6].foreColor(), kDarkRed);
}

} // namespace
} // namespace thermavik::telemetry
