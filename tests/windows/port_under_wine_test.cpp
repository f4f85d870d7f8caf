// thermavik.exe's port under Wine, COM3 a pseudo-terminal that the (Linux) board simulator
// feeds: a stream full of noise while another Wine program streams at sixteen times the line
// rate, whose flushes must not close the port, and a COM3 that appears after the start, which
// --reconnect opens. Read through the state file and stderr; every wait has a deadline.

#include "support/files.h"
#include "support/polling.h"
#include "support/pseudo_terminal.h"
#include "support/wine_monitor.h"
#include "support/wine_prefix.h"

#include <QJsonObject>
#include <QProcess>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace thermavik::windows {
namespace {

using testing::Board;
using testing::Caption;
using testing::PortOpen;
using testing::WineMonitor;

using PortUnderWineTest = testing::WineTest;

// Some fifteen seconds of the line at its rate: whole frames between bursts without the
// marker, dropped bytes that break the alignment and checksum failures, each of which makes
// the monitor flush its input; then clean frames at 27 degrees.
std::string NoisyScript() {
    std::string script;
    for (int i = 0; i < 400; ++i) {
        script += "frames 3 25.5\ngarbage 41\ndrop 7\nframes 2 25.5\nbad 1 25.5\n";
    }
    return script + "frames 600 27\nsilence 600000\n";
}

// Another Wine program that streams at sixteen times the line rate, to a pseudo-terminal whose
// other end is read and thrown away here: a busy Wine, as on a lab machine that also runs a
// logger.
class BusyNeighbour {
public:
    explicit BusyNeighbour(const testing::WinePrefix& wine) {
        testing::GiveComPortToWine(wine.path(), 4, sink_.device());
        drain_ = std::thread([this] {
            while (!stop_) {
                (void)sink_.read(50);
            }
        });
        EXPECT_TRUE(wine.start(process_, THERMAVIK_WINDOWS_BUILD "/thermavik-board.exe",
                               {"--device", "COM4", "--rate", "92160", "--quiet"}));
        EXPECT_EQ(testing::FirstLine(process_, testing::kDeadlineMs).toStdString(), "device: COM4");
    }
    ~BusyNeighbour() {
        process_.kill();
        process_.waitForFinished(5000);
        stop_ = true;
        drain_.join();
    }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    testing::PseudoTerminal sink_;
    std::atomic<bool> stop_{false};
    std::thread drain_;
    QProcess process_;
};

TEST_F(PortUnderWineTest, FlushesOfANoisyStreamUnderLoadLeaveThePortOpen) {
    BusyNeighbour neighbour(wine());
    testing::TempDir work;
    testing::WriteBytes(work.path() / "script.txt", NoisyScript());
    Board board(wine(),
                {"--script", QString::fromStdString((work.path() / "script.txt").string())});
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start({"--dismiss-boxes-after", "100"});
    monitor.waitFor(PortOpen);
    const QJsonObject s = monitor.waitFor(
        [](const QJsonObject& s) {
            return !PortOpen(s) || Caption(s, "shiwenLabel3") == "27.0000";
        },
        90000);
    EXPECT_TRUE(PortOpen(s)) << "the port closed in the noise:\n" << monitor.errors;
    EXPECT_EQ(Caption(s, "shiwenLabel3"), "27.0000");
    EXPECT_EQ(monitor.errors.find("went away"), std::string::npos) << monitor.errors;
    EXPECT_TRUE(neighbour.running()) << "the load ended before the stream did";
}

TEST_F(PortUnderWineTest, ReconnectOpensACom3ThatAppearsAfterTheStart) {
    std::filesystem::remove(wine().path() / "dosdevices" / "com3");
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start({"--reconnect", "--dismiss-boxes-after", "100"});
    monitor.waitForLine("thermavik: waiting for COM3 (COM3) to appear\n");
    EXPECT_FALSE(PortOpen(monitor.state()));

    Board board(wine(), {"--temperature", "25.5"});
    monitor.waitForLine("thermavik: COM3 (COM3) appeared; the port is open\n");
    const QJsonObject s = monitor.waitFor([](const QJsonObject& s) {
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "25.5000";
    });
    EXPECT_EQ(s["port"].toObject()["device"].toString(), "COM3");
}

} // namespace
} // namespace thermavik::windows
