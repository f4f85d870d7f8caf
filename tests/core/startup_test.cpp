#include "core/startup.h"

#include "core/diagnostics.h"
#include "support/monitor_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include <functional>

#ifndef _WIN32
#include <sys/stat.h> // mkfifo
#endif

namespace thermavik::core {
namespace {

using testing::WriteBytes;

class StartupTest : public testing::MonitorFixture {};

TEST_F(StartupTest, OpensThePortNamedInTheFileWithTheExactSequence) {
    WriteBytes(comRs(), "\x20\x33\x20\x0D\x0A");
    app.load();

    EXPECT_EQ(port.log,
              (std::vector<std::string>{"CommPort=3", "Settings=57600,N,8,1", "RThreshold=60",
                                        "InputLen=60", "PortOpen=true", "InBufferCount=0"}));
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(s.PortNumber, 3);
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3");
    EXPECT_EQ(window.comdk.text(), "COM3");
    EXPECT_EQ(window.Label3.caption(), "系统正在联络。。。。。。");
    EXPECT_FALSE(window.LEDG.visible());
    EXPECT_FALSE(window.LEDR.visible());
    EXPECT_TRUE(window.LEDM.visible());
    EXPECT_EQ(s.LogoText, "KORVEL-TEMP-01");
    EXPECT_EQ(s.MakerText, "Tovanta");
    EXPECT_EQ(s.UpperLimitText, "30");
    EXPECT_EQ(s.LowerLimitText, "18");
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(StartupTest, WithoutTheFileShowsTheBoxAndLeavesTheLayout) {
    app.load();

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, "警告");
    EXPECT_EQ(desktop.boxes[0].message,
              "RS232串口无法打开！可能该串口被其它程序占用或该串口无效，请重新设置通信端口。");
    EXPECT_EQ(s.LogoText, "KORVEL-TEMP-01");
    EXPECT_EQ(s.UpperLimitText, "30");
    EXPECT_EQ(s.PortNumber, 0);
    EXPECT_EQ(window.LabSJ[1].caption(), "");
    EXPECT_EQ(window.comdk.text(), "COM1");
    EXPECT_EQ(window.Label3.caption(), "");
    EXPECT_TRUE(window.LEDG.visible() && window.LEDR.visible() && window.LEDM.visible());
    EXPECT_FALSE(port.portOpen());
    EXPECT_TRUE(port.log.empty());
}

// Lines kept beside standard error, as the log file keeps them.
struct KeptLines : ReportSink {
    void keep(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST_F(StartupTest, TheBoxShowsTheLineStandardErrorGotAsItsDetail) {
    const struct Case {
        const char* name;
        const char* comRs; // nullptr: no file
    } cases[] = {{"no file", nullptr}, {"refused port", " 7 \r\n"}, {"negative", "-3\r\n"}};
    port.refusedPorts.insert(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(comRs());
        if (c.comRs != nullptr) {
            WriteBytes(comRs(), c.comRs);
        }
        desktop.boxes.clear();
        KeptLines kept;
        const KeepReports keeping(kept);
        app.load();

        ASSERT_EQ(desktop.boxes.size(), 1u);
        ASSERT_EQ(kept.lines.size(), 1u);
        EXPECT_EQ("thermavik: " + desktop.boxes[0].reason, kept.lines[0]);
        EXPECT_EQ(desktop.boxes[0].message,
                  "RS232串口无法打开！可能该串口被其它程序占用或该串口无效，请重新设置通信端口。");
        EXPECT_EQ(desktop.boxes[0].title, "警告");
    }
}

TEST_F(StartupTest, ARefusedPortShowsTheBoxAfterEveryEarlierStep) {
    WriteBytes(comRs(), " 7 \r\n");
    port.refusedPorts.insert(7);
    app.load();

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(window.LabSJ[1].caption(), "COM7");
    EXPECT_EQ(window.Label3.caption(), "系统正在联络。。。。。。");
    EXPECT_TRUE(window.LEDM.visible());
    EXPECT_FALSE(window.LEDG.visible());
    EXPECT_EQ(port.log.back(), "PortOpen=true") << "nothing after the failing step";
    EXPECT_EQ(port.commPort(), 7);
    EXPECT_EQ(port.settings(), "57600,N,8,1");
}

TEST_F(StartupTest, PortZeroIsRefusedAndTwentyIsHandedOnUnchecked) {
    WriteBytes(comRs(), "");
    app.load();
    EXPECT_EQ(window.LabSJ[1].caption(), "COM0");
    EXPECT_EQ(port.log.front(), "CommPort=0");
    EXPECT_EQ(desktop.boxes.size(), 1u);

    port.log.clear();
    WriteBytes(comRs(), " 20 \r\n");
    app.load();
    EXPECT_EQ(port.log.front(), "CommPort=20");
    EXPECT_TRUE(port.portOpen());
}

TEST_F(StartupTest, ASettingsFileThatIsNoFileShowsTheBox) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }},
        {"a huge file", [](const auto& p) { WriteBytes(p, std::string(8 << 20, '3')); }},
#ifndef _WIN32 // neither can be made there
        {"a pipe, which would block a reader", [](const auto& p) { ::mkfifo(p.c_str(), 0644); }},
        {"a dangling link", [](const auto& p) { std::filesystem::create_symlink("nowhere", p); }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(comRs());
        c.make(comRs());
        desktop.boxes.clear();
        app.load();
        EXPECT_EQ(desktop.boxes.size(), 1u);
        EXPECT_FALSE(port.portOpen());
        EXPECT_EQ(s.PortNumber, 0);
    }
}

TEST_F(StartupTest, TheLimitsOfTheRunMoveTheLabelsTheAlarmsAndTheChartsLines) {
    m.limits = {25, 20.5};
    startOn(3);
    EXPECT_EQ(s.UpperLimitText, "25");
    EXPECT_EQ(s.LowerLimitText, "20.5");

    receive(At(24, 15)); // 24.9375
    EXPECT_EQ(window.LabSJ[5].caption(), "25.0000 ℃");
    EXPECT_EQ(window.LabSJ[6].caption(), "20.5000 ℃");
    EXPECT_EQ(s.HighAlarm, kFalse);

    receive(At(25));
    EXPECT_NE(s.HighAlarm, kFalse);
    EXPECT_EQ(window.Label3.caption(), "  警告，高温报警！");
    EXPECT_EQ(window.Label2.caption(), "25.0000 ℃") << "the chart's legend";
    EXPECT_EQ(window.Label5.caption(), "20.5000 ℃");
    // The limit lines, maroon, at 25 and 20.5 on a scale two degrees beyond them.
    EXPECT_EQ(window.ShiWenQXPicture.scale(), (core::ScaleRect{1, 270000, 300, 185000}));
    std::vector<float> limitRows;
    for (const core::DrawOp& op : window.ShiWenQXPicture.ops()) {
        if (op.colour == core::colours::kMaroon && op.kind == core::DrawOp::Kind::PSet) {
            limitRows.push_back(op.y);
        }
    }
    EXPECT_EQ(limitRows, (std::vector<float>{250000, 205000}));

    receive(At(20, 8)); // 20.5
    EXPECT_NE(s.LowAlarm, kFalse);
    EXPECT_EQ(s.HighAlarm, kFalse);
    EXPECT_EQ(window.Label3.caption(), "  警告，低温报警！");
}

TEST_F(StartupTest, AnUnreadableSettingsFileShowsTheBox) {
    if (!testing::AccessRightsApply()) {
        GTEST_SKIP() << "root reads any file";
    }
    WriteBytes(comRs(), " 3 \r\n");
    const testing::ReadBlocked blocked(comRs());
    app.load();
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_FALSE(port.portOpen());
}

TEST_F(StartupTest, TimerTicksRunWhileTheBoxIsOpen) {
    int ticksDuringBox = 0;
    desktop.whileBoxOpen = [&] {
        window.Timer1.tick();
        window.Timer1ms.tick();
        ++ticksDuringBox;
    };
    app.load();
    EXPECT_EQ(ticksDuringBox, 1);
    EXPECT_EQ(window.Label3.caption(), "通信中断，系统未联机！");
    EXPECT_FALSE(window.Timer1ms.enabled());
}

} // namespace
} // namespace thermavik::core
