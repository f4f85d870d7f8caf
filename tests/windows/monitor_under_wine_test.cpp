// thermavik.exe under Wine on a display of its own, its COM3 a pseudo-terminal that the
// (Linux) board simulator feeds: the first-run box and a pick in the port list, the stream,
// the high alarm, the link timeout and an unplugged adapter, a port another program holds,
// the window closed and the session ended. Read through the state file and stderr; the window
// is driven with xdotool on the test's display. Every wait has a deadline; none is a fixed sleep.

#include "core/main_window.h"
#include "support/files.h"
#include "support/polling.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"
#include "support/wine_desktop.h"
#include "support/wine_monitor.h"
#include "support/wine_prefix.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMargins>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace thermavik::windows {
namespace {

namespace fs = std::filesystem;
using testing::WinePrefix;

// The rows a drop-down list shows at once, Qt's default: COM1 to COM10 of the sixteen.
constexpr int kShownRows = 10;

using testing::Board;
using testing::Caption;
using testing::Event;
using testing::kDeadlineMs;
using testing::PortOpen;
using testing::WineMonitor;

using MonitorUnderWineTest = testing::WineTest;

TEST_F(MonitorUnderWineTest, TheFirstRunBoxShowsAndAPickInTheListWritesComRs) {
    Board board(wine(), {"--temperature", "25.5"});
    WineMonitor monitor(wine());
    // No ComRs: the start-up shows the warning box, which closes by itself after a while.
    monitor.start({"--dismiss-boxes-after", "2000"});
    testing::WineDesktop desktop(wine());
    EXPECT_FALSE(desktop.waitForWindow("警告").isEmpty()) << "no box \"警告\" came up";
    monitor.waitForLine("thermavik: cannot read " +
                        WinePrefix::windowsPath(monitor.file("ComRs")).toStdString() +
                        ": no such file");
    // Gone once a search that finds the window no longer finds the box.
    QString window;
    QJsonObject s = monitor.waitFor([&](const QJsonObject& s) {
        return Event(s, "messageBoxes") == 1 && desktop.window("警告").isEmpty() &&
               !(window = desktop.window(".*Thermavik.*")).isEmpty();
    });
    EXPECT_FALSE(PortOpen(s));
    EXPECT_EQ(std::as_const(s)["controls"]["comdk"]["text"].toString(), "COM1");

    // The list opens at a click on its arrow, below the list's field; a click on its third
    // row picks COM3.
    const core::ComboBox& list = core::MainWindow().comdk;
    const QRect field(list.left / core::kTwipsPerPixel, list.topTwips / core::kTwipsPerPixel,
                      list.width / core::kTwipsPerPixel, list.height / core::kTwipsPerPixel);
    desktop.click(window, {field.right() - 6, field.center().y()});
    const QString rows = desktop.waitForWindow("thermavik");
    ASSERT_FALSE(rows.isEmpty()) << "the list did not open";
    const QRect shown = desktop.geometry(rows);
    desktop.click(rows, {shown.width() / 3, shown.height() * 5 / (2 * kShownRows)});

    s = monitor.waitFor([](const QJsonObject& s) {
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "25.5000";
    });
    EXPECT_EQ(std::as_const(s)["controls"]["comdk"]["text"].toString(), "COM3");
    EXPECT_EQ(std::as_const(s)["port"]["device"].toString(), "COM3");
    EXPECT_EQ(Event(s, "messageBoxes"), 1);
    EXPECT_EQ(testing::ReadBytes(monitor.file("ComRs")), " 3 \r\n");
}

// COM10 and above are reached only as \\.\COM12: a COM12 linked in dosdevices to the
// simulator's pseudo-terminal is present for --list-ports, and the monitor opens it.
TEST_F(MonitorUnderWineTest, AComPortAboveNineIsListedAsPresentAndOpens) {
    QProcess board;
    board.start(THERMAVIK_BOARD, {"--temperature", "23.5", "--quiet"});
    ASSERT_TRUE(board.waitForStarted(5000));
    const QByteArray line = testing::FirstLine(board);
    ASSERT_TRUE(line.startsWith("device: ")) << line.toStdString();
    testing::GiveComPortToWine(wine().path(), 12, line.mid(8).toStdString());

    const testing::WineRun list = wine().run(testing::kMonitor, {"--list-ports"});
    std::string listed = list.out;
    listed.erase(std::remove(listed.begin(), listed.end(), '\r'), listed.end());
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(listed.find("\nCOM12 = COM12  (the default, present)\n"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("\nCOM13 = COM13  (the default, not present)\n"), std::string::npos)
        << listed;

    WineMonitor monitor(wine());
    monitor.start({"--com", "12", "--dismiss-boxes-after", "100"});
    const QJsonObject s = monitor.waitFor([](const QJsonObject& s) {
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "23.5000";
    });
    EXPECT_EQ(std::as_const(s)["port"]["device"].toString(), "COM12");
    EXPECT_EQ(Caption(s, "LabSJ(1)"), "COM12");
    EXPECT_EQ(Event(s, "messageBoxes"), 0);
    board.kill();
    board.waitForFinished(5000);
}

TEST_F(MonitorUnderWineTest, TheWindowOpensWithItsFrameInTheMiddleOfTheScreen) {
    Board board(wine(), {"--temperature", "25.5"});
    testing::WineDesktop desktop(wine());
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start();
    monitor.waitFor([](const QJsonObject& s) { return PortOpen(s); });
    const QString window = desktop.waitForWindow(".*Thermavik.*");
    ASSERT_FALSE(window.isEmpty()) << "no window";
    // The X window is the client area; Wine's frame around it (as Windows gives it on a
    // 1024x768 screen too) has 4-pixel borders and a title bar that puts the client 23 pixels
    // below the frame's top. The frame's centre is the screen's, within a pixel.
    const QRect frame = desktop.geometry(window).marginsAdded(QMargins(4, 23, 4, 4));
    const QSize screen = desktop.screen();
    const QString where = QString("frame at %1,%2, %3x%4 on a %5x%6 screen")
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(screen.width())
                              .arg(screen.height());
    EXPECT_LE(std::abs(2 * frame.x() + frame.width() - screen.width()), 2) << where.toStdString();
    EXPECT_LE(std::abs(2 * frame.y() + frame.height() - screen.height()), 2) << where.toStdString();
}

TEST_F(MonitorUnderWineTest, ShowsTheStreamRaisesTheHighAlarmTimesOutAndLetsGoOfAPulledAdapter) {
    testing::TempDir work;
    testing::WriteBytes(work.path() / "script.txt",
                        "frames 900 25.5\nframes 1500 31\nsilence 600000\n");
    Board board(wine(),
                {"--script", QString::fromStdString((work.path() / "script.txt").string())});
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start({"--dismiss-boxes-after", "100"});
    QJsonObject s = monitor.waitFor(
        [](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.5000"; });
    std::printf("wine: 25.5000 shown %.2f s after thermavik.exe started\n",
                double(monitor.sinceStart.elapsed()) / 1000);
    // The status line follows with the next frame.
    s = monitor.waitFor(
        [](const QJsonObject& s) { return Caption(s, "Label3") == " 已联机，温度正常！"; });
    EXPECT_EQ(Caption(s, "LabSJ(1)"), "COM3");
    EXPECT_EQ(Event(s, "messageBoxes"), 0);

    s = monitor.waitFor([](const QJsonObject& s) {
        return Caption(s, "Label3") == "  警告，高温报警！" && Event(s, "beeps") >= 1;
    });
    EXPECT_EQ(Caption(s, "shiwenLabel3"), "31.0000");
    EXPECT_EQ(std::as_const(s)["state"]["HighAlarm"].toInt(), -1);
    const int beeps = Event(s, "beeps");
    monitor.waitFor([&](const QJsonObject& s) { return Event(s, "beeps") >= beeps + 2; });

    // The silence: the link times out about four seconds after the last frame. A tick may
    // find no chunk in a stream too; two in a row find the silence half a second to a second
    // old.
    monitor.waitFor([](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= 2; });
    QElapsedTimer silent;
    silent.start();
    s = monitor.waitFor(
        [](const QJsonObject& s) { return Caption(s, "Label3") == "通信中断，系统未联机！"; });
    const double seconds = double(silent.elapsed()) / 1000;
    std::printf("wine: the link timed out %.2f s after two silent ticks, %.1f to %.1f s into "
                "the silence\n",
                seconds, seconds + 0.5, seconds + 1);
    EXPECT_GE(silent.elapsed(), 2500) << "about four seconds of silence";
    EXPECT_EQ(Caption(s, "Label8"), "接收不到监控数据，通信中断，请检查......");
    EXPECT_TRUE(PortOpen(s)) << "silence alone leaves the port open";

    // The adapter pulled: the far end of the pseudo-terminal goes.
    board.process.kill();
    board.process.waitForFinished(5000);
    monitor.waitForLine("thermavik: COM3 (COM3) went away\n");
    s = monitor.waitFor([](const QJsonObject& s) { return !PortOpen(s); });
    EXPECT_EQ(Caption(s, "Label3"), "通信中断，系统未联机！");
    EXPECT_EQ(monitor.process.state(), QProcess::Running);
}

TEST_F(MonitorUnderWineTest, APortAnotherProgramHoldsShowsTheBoxAndTheReason) {
    // Wine leaves a terminal open to any number of programs, whatever they ask: COM3 is a
    // plain file here, which it shares as each program asks, and the Windows simulator holds
    // it without sharing it, as a serial port's driver does for the program that has it.
    testing::TempDir work;
    testing::WriteBytes(work.path() / "com3", "");
    testing::GiveComPortToWine(wine().path(), 3, (work.path() / "com3").string());
    QProcess holder;
    ASSERT_TRUE(wine().start(holder, THERMAVIK_WINDOWS_BUILD "/thermavik-board.exe",
                             {"--device", "COM3", "--quiet"}));
    ASSERT_EQ(testing::FirstLine(holder, kDeadlineMs).toStdString(), "device: COM3");

    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start({"--dismiss-boxes-after", "100"});
    monitor.waitForLine("thermavik: cannot open COM3 (COM3): held by another program\n");
    const QJsonObject s =
        monitor.waitFor([](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= 2; });
    EXPECT_EQ(Event(s, "messageBoxes"), 1);
    EXPECT_FALSE(PortOpen(s));
    EXPECT_EQ(Caption(s, "Label3"), "通信中断，系统未联机！");
    EXPECT_EQ(Caption(s, "LabSJ(1)"), "COM3");
    EXPECT_EQ(holder.state(), QProcess::Running) << "the holder keeps its port";
    holder.kill();
    holder.waitForFinished(5000);
}

TEST_F(MonitorUnderWineTest, ClosingTheWindowOrEndingTheSessionEndsTheRunThroughItsUsualPath) {
    Board board(wine(), {"--temperature", "25.5"});
    testing::WineDesktop desktop(wine());
    // Alt+F4 closes the window as its close button does; the picture is the README's.
    const fs::path picture = fs::current_path() / "window-windows.png";
    fs::remove(picture);
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start({"--screenshot", WinePrefix::windowsPath(picture)});
    monitor.waitFor([](const QJsonObject& s) {
        return Caption(s, "Label3") == " 已联机，温度正常！" &&
               Caption(s, "shiwenLabel3") == "25.5000";
    });
    const QString window = desktop.waitForWindow(".*Thermavik.*");
    ASSERT_FALSE(window.isEmpty()) << "no window";
    desktop.key(window, "alt+F4");
    ASSERT_TRUE(monitor.waitForEnd()) << "still running after Alt+F4";
    EXPECT_EQ(monitor.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.process.exitCode(), 0) << monitor.errors;
    EXPECT_TRUE(fs::exists(picture) && fs::file_size(picture) > 1000) << picture;
    EXPECT_EQ(testing::ReadBytes(monitor.file("ComRs")), " 3 \r\n");

    // The end of the session (a logoff, a shutdown): every window is told the session ends,
    // then the system ends the programs, as Windows does.
    WineMonitor next(wine());
    testing::WriteBytes(next.file("ComRs"), " 3 \r\n");
    next.start({"--screenshot", WinePrefix::windowsPath(next.file("shot.png"))});
    next.waitFor([](const QJsonObject& s) {
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "25.5000";
    });
    const testing::WineRun end = wine().run("wineboot", {"--end-session"});
    EXPECT_TRUE(end.finished && end.exitCode == 0) << end.err;
    ASSERT_TRUE(next.waitForEnd()) << "still running after the end of the session";
    EXPECT_TRUE(fs::exists(next.file("shot.png"))) << "the end of the session skipped the end";
}

} // namespace
} // namespace thermavik::windows
