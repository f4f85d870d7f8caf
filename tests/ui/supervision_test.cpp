#include "ui/supervision.h"

#include "support/monitor_fixture.h"

namespace thermavik::ui {
namespace {

using core::colours::kGreen;
using core::colours::kRed;

const std::string kLinkDown = "通信中断，系统未联机！";
const std::string kLinkError = "通信出错，系统未联机！";
const std::string kSilence = "接收不到监控数据，通信中断，请检查......";
const std::string kMarkerFault = "接收数据流出错，无法正常通信，请检查......";
const std::string kChecksumFault = "监控实时数据出错，无法正常通信，请检查......";

class SupervisionTest : public testing::MonitorFixture {
protected:
    void SetUp() override { startOn(3); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            window.Timer1.tick();
        }
    }
    bool blanked() const {
        return window.ShiWenQXPicture.ops().empty() &&
               window.LabSJ[0].caption() == "采集系统型号未知！" &&
               window.LabSJ[3].caption().empty() && window.LabSJ[5].caption().empty() &&
               window.Label4.caption().empty() && window.Label42[0].caption().empty() &&
               window.Label1[1].caption().empty() && window.shiwenLabel3.caption().empty();
    }
};

TEST_F(SupervisionTest, SilenceIsALinkTimeoutFromTheEighthTick) {
    tick(7);
    EXPECT_EQ(s.LinkTimeout, core::kFalse);
    EXPECT_TRUE(window.LEDG.visible());
    EXPECT_FALSE(window.LEDM.visible() || window.LEDR.visible());
    EXPECT_EQ(window.Label3.caption(), "系统正在联络。。。。。。");
    EXPECT_EQ(window.Label3.foreColor(), kGreen);

    tick();
    EXPECT_EQ(s.LinkTimeout, core::kTrue);
    EXPECT_EQ(window.Label3.caption(), kLinkDown);
    EXPECT_EQ(window.Label8.caption(), kSilence);
    EXPECT_EQ(s.BlinkPhase, core::kFalse) << "the eighth phase is the green one";
    EXPECT_TRUE(window.LEDG.visible());
    tick();
    EXPECT_TRUE(window.LEDR.visible());
    EXPECT_FALSE(window.LEDG.visible());
    EXPECT_EQ(window.Label3.foreColor(), kRed);
    EXPECT_EQ(desktop.beeps, 0);
}

TEST_F(SupervisionTest, EachCounterFaultsAtEightNotSeven) {
    const struct {
        const char* name;
        std::int32_t core::MonitorState::*counter;
    } counters[] = {{"marker", &core::MonitorState::SyncErrCount},
                    {"checksum", &core::MonitorState::SumErrCount}};
    for (const auto& c : counters) {
        SCOPED_TRACE(c.name);
        s.IdleTicks = 0;
        s.*c.counter = 7;
        tick();
        EXPECT_EQ(s.CommFault, core::kFalse);
        EXPECT_EQ(window.Label8.caption(), "");
        s.*c.counter = 8;
        tick();
        EXPECT_EQ(s.CommFault, core::kTrue);
        EXPECT_EQ(window.Label3.caption(), kLinkError);
        EXPECT_TRUE(blanked());
        s.*c.counter = 0;
    }
    s.IdleTicks = 6;
    tick();
    EXPECT_EQ(s.LinkTimeout, core::kFalse) << "7 after the increment";
    tick();
    EXPECT_EQ(s.LinkTimeout, core::kTrue);
}

TEST_F(SupervisionTest, TheLastFaultWrittenWins) {
    const struct {
        const char* name;
        bool silent, marker, checksum;
        const std::string& status;
        const std::string& faultLine;
    } cases[] = {
        {"all three", true, true, true, kLinkError, kChecksumFault},
        {"silence and marker", true, true, false, kLinkError, kMarkerFault},
        {"silence and checksum", true, false, true, kLinkError, kChecksumFault},
        {"marker and checksum", false, true, true, kLinkError, kChecksumFault},
        {"silence alone", true, false, false, kLinkDown, kSilence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.IdleTicks = c.silent ? 100 : 0;
        s.SyncErrCount = c.marker ? 8 : 0;
        s.SumErrCount = c.checksum ? 8 : 0;
        tick();
        EXPECT_EQ(window.Label3.caption(), c.status);
        EXPECT_EQ(window.Label8.caption(), c.faultLine);
    }
}

TEST_F(SupervisionTest, AClosedPortIsReportedOnEveryTick) {
    receive(At(25));
    port.setPortOpen(false);
    tick();
    EXPECT_EQ(window.Label3.caption(), kLinkDown);
    EXPECT_TRUE(blanked());
    EXPECT_EQ(window.Label8.caption(), "") << "no fault yet: the fault line stays empty";
    EXPECT_TRUE(window.LEDG.visible()) << "steady green until a fault";
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3") << "the port name stays";

    s.SumErrCount = 8;
    tick();
    EXPECT_EQ(window.Label8.caption(), kChecksumFault);
    EXPECT_EQ(window.Label3.caption(), kLinkDown) << "the port test comes after the faults";
}

TEST_F(SupervisionTest, AnAlarmBeepsAndBlinksUnlessTheSensorFailsOrTheLinkDoes) {
    receive(At(31));
    tick();
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_TRUE(window.LEDR.visible());
    tick();
    EXPECT_EQ(desktop.beeps, 2);
    EXPECT_TRUE(window.LEDG.visible());

    s.SumErrCount = 8;
    tick();
    EXPECT_EQ(desktop.beeps, 2) << "a link fault silences the beep";
    s.SumErrCount = 0;

    telemetry::FrameFields f = At(31);
    f.sensorStatus = telemetry::kSensorError;
    receive(f);
    window.shiwenLabel3.setCaption("31.0000");
    tick();
    EXPECT_EQ(desktop.beeps, 2);
    EXPECT_EQ(window.shiwenLabel3.caption(), "") << "the big temperature is emptied";
}

TEST_F(SupervisionTest, RecoveryLeavesTheLastTextUntilTheNextFrame) {
    receive(At(25));
    s.SyncErrCount = 9;
    tick();
    ASSERT_TRUE(blanked());
    s.SyncErrCount = 0;
    tick();
    EXPECT_EQ(window.Label8.caption(), "");
    EXPECT_TRUE(window.LEDG.visible());
    EXPECT_EQ(window.Label3.caption(), kLinkError);
    EXPECT_TRUE(blanked());
    receive(At(25));
    EXPECT_EQ(window.Label3.caption(), " 已联机，温度正常！");
    EXPECT_EQ(window.shiwenLabel3.caption(), "25.0000");
    EXPECT_FALSE(window.ShiWenQXPicture.ops().empty());
}

TEST_F(SupervisionTest, TheBigLabelsAreRewrittenOnEveryTick) {
    port.setPortOpen(false);
    s.SumErrCount = 20;
    for (int i = 0; i < 3; ++i) {
        window.Label6[0].setCaption("x");
        window.Label6[1].setCaption("y");
        tick();
        EXPECT_EQ(window.Label6[0].caption(), "KORVEL-TEMP-01");
        EXPECT_EQ(window.Label6[1].caption(), "Tovanta");
    }
}

TEST_F(SupervisionTest, CountersAtTheLargestValueKeepTheirFaultAndDoNotWrap) {
    s.IdleTicks = INT32_MAX;
    s.SyncErrCount = INT32_MAX;
    s.SumErrCount = INT32_MAX;
    tick(3);
    EXPECT_EQ(s.IdleTicks, INT32_MAX);
    EXPECT_EQ(s.LinkTimeout, core::kTrue);
    EXPECT_EQ(s.SyncFault, core::kTrue);
    EXPECT_EQ(s.SumFault, core::kTrue);
}

TEST(JudgeLink, TheFaultWhoseMessageTheWindowShowsWins) {
    const struct {
        const char* name;
        bool open, timeout, sync, sum;
        LinkState link;
    } cases[] = {
        {"all well", true, false, false, false, LinkState::Ok},
        {"silence", true, true, false, false, LinkState::Timeout},
        {"marker", true, false, true, false, LinkState::Sync},
        {"marker over silence", true, true, true, false, LinkState::Sync},
        {"checksum over marker and silence", true, true, true, true, LinkState::Checksum},
        {"closed over everything", false, true, true, true, LinkState::Closed},
        {"closed", false, false, false, false, LinkState::Closed},
    };
    for (const auto& c : cases) {
        core::MainWindow window;
        serial::MemoryCommPort port;
        core::RecordingDesktop desktop;
        core::Monitor m(window, port, desktop);
        if (c.open) {
            port.setCommPort(1);
            port.setPortOpen(true);
        }
        m.state.LinkTimeout = core::ToFlag(c.timeout);
        m.state.SyncFault = core::ToFlag(c.sync);
        m.state.SumFault = core::ToFlag(c.sum);
        EXPECT_EQ(JudgeLink(m), c.link) << c.name;
    }
}

} // namespace
} // namespace thermavik::ui
