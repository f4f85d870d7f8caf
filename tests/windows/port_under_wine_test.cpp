// thermavik.exe's port under Wine, COM3 a pseudo-terminal: random noise at the line rate
// while another Wine program streams at sixteen times the line rate, whose flushes must not
// close the port; a burst whose whole frame a flush keeps; a COM3 (fed by the board
// simulator) that appears after the start, which --reconnect opens; how often the program
// wakes on the board's stream, beside the Linux program on the same stream. Read through the
// state file, the record and stderr; every wait has a deadline.

#include "support/board_writes.h"
#include "support/files.h"
#include "support/polling.h"
#include "support/pseudo_terminal.h"
#include "support/wine_monitor.h"
#include "support/wine_prefix.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace thermavik::windows {
namespace {

using testing::Board;
using testing::Caption;
using testing::PortOpen;
using testing::WineMonitor;

using PortUnderWineTest = testing::WineTest;

// The line as a noisy cable gives it, at about the line rate (chunks 10 ms apart) for fifteen
// seconds: random bytes before each frame, so that most frames start past the chunk's start
// and make the monitor flush its input; then whole frames at 27 degrees for three seconds.
class NoisyLine {
public:
    explicit NoisyLine(const testing::WinePrefix& wine) {
        testing::GiveComPortToWine(wine.path(), 3, line_.device());
    }
    ~NoisyLine() {
        if (writer_.joinable()) {
            writer_.join();
        }
    }
    void start() {
        writer_ = std::thread([this] {
            using Clock = std::chrono::steady_clock;
            std::mt19937 random(31);
            std::uniform_int_distribution<int> byte(0, 255);
            std::uniform_int_distribution<int> length(0, 40);
            auto next = Clock::now();
            for (int chunk = 0; chunk < 1800; ++chunk) {
                // Random bytes, then a frame at 25.5 degrees that a flush will mostly throw
                // away; at the end two whole frames at 27 a chunk.
                testing::Bytes noise(std::size_t(length(random)));
                for (auto& b : noise) {
                    b = std::uint8_t(byte(random));
                }
                const testing::Bytes frame = testing::Frame(chunk < 1500 ? 5 * 16 + 8 : 7 * 16);
                if (chunk >= 1500) {
                    noise = frame;
                }
                noise.insert(noise.end(), frame.begin(), frame.end());
                // In two writes, the second about when the flush of the first comes.
                // A monitor that stopped reading ends the line: the test then says so.
                const auto half = noise.begin() + std::ptrdiff_t(noise.size() - 10);
                if (!line_.writeWithin({noise.begin(), half}, kStuckMs)) {
                    return;
                }
                std::this_thread::sleep_until(next + std::chrono::milliseconds(1));
                if (!line_.writeWithin({half, noise.end()}, kStuckMs)) {
                    return;
                }
                std::this_thread::sleep_until(next += std::chrono::milliseconds(10));
            }
        });
    }

private:
    static constexpr int kStuckMs = 5000;
    testing::PseudoTerminal line_;
    std::thread writer_;
};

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

TEST_F(PortUnderWineTest, FlushesOfANoisyLineUnderLoadLeaveThePortOpen) {
    BusyNeighbour neighbour(wine());
    NoisyLine line(wine());
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start({"--dismiss-boxes-after", "100"});
    monitor.waitFor(PortOpen);
    line.start();
    const QJsonObject s = monitor.waitFor(
        [](const QJsonObject& s) {
            return !PortOpen(s) || Caption(s, "shiwenLabel3") == "27.0000";
        },
        90000);
    EXPECT_TRUE(PortOpen(s)) << "the port closed in the noise:\n" << monitor.errors;
    EXPECT_EQ(Caption(s, "shiwenLabel3"), "27.0000");
    EXPECT_EQ(monitor.errors.find("went away"), std::string::npos) << monitor.errors;
    EXPECT_TRUE(neighbour.running()) << "the load ended before the line did";
}

// A flush keeps a whole frame that already waits: a burst as a USB adapter delivers it, a
// chunk with its marker at 15 and, in the same write, a whole frame at 22 degrees, which the
// record must hold. The board's writes go at their times.
TEST_F(PortUnderWineTest, AFlushKeepsAWholeFrameThatAlreadyWaits) {
    testing::PseudoTerminal line;
    testing::GiveComPortToWine(wine().path(), 3, line.device());
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    const std::filesystem::path record = monitor.file("r.csv");
    monitor.start({"--dismiss-boxes-after", "100", "--record",
                   testing::WinePrefix::windowsPath(record), "--record-every", "0"});
    monitor.waitFor(PortOpen);
    const auto start = std::chrono::steady_clock::now();
    for (const testing::Write& w : testing::BurstWithAWholeFrame().writes) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(w.at));
        ASSERT_TRUE(line.writeWithin(w.bytes, 5000)) << "the monitor stopped reading";
    }
    monitor.waitFor([](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.0000"; });
    // The frame at the burst's marker reads 25 as well: the rows are read once a frame after the
    // burst is in them too.
    const auto rowsAt25 = [&] {
        const std::string rows = testing::ReadBytes(record);
        int n = 0;
        for (auto at = rows.find(",25.0000,"); at != std::string::npos;
             at = rows.find(",25.0000,", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_TRUE(testing::Eventually([&] { return rowsAt25() >= 2; }))
        << "no reading after the burst recorded";
    const std::string rows = testing::ReadBytes(record);
    EXPECT_NE(rows.find(",22.0000,"), std::string::npos) << "the whole frame was flushed:\n"
                                                         << rows;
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

// The port's wake-ups a second (arrivals it was told of and drains, as the state file counts
// them) over five seconds of a stream that already shows 25.5 degrees; `state` reads the
// program's state file.
double WakeupsASecond(const std::function<QJsonObject()>& state) {
    const auto wakeups = [](const QJsonObject& s) { return s["port"]["wakeups"].toDouble(); };
    QJsonObject s;
    EXPECT_TRUE(testing::Eventually(
        [&] { return Caption(s = state(), "shiwenLabel3") == "25.5000"; }, testing::kDeadlineMs))
        << "no reading came";
    QElapsedTimer clock;
    clock.start();
    const double first = wakeups(s);
    EXPECT_TRUE(testing::Eventually([&] { return clock.elapsed() >= 5000; }, 20000));
    const double last = wakeups(state());
    return (last - first) * 1000.0 / double(clock.elapsed());
}

// The Linux program on a board simulator of its own with the same arguments, in `dir`.
double LinuxWakeupsASecond(const QStringList& boardArgs, const std::filesystem::path& dir) {
    QProcess board;
    board.start(THERMAVIK_BOARD, boardArgs + QStringList{"--quiet"});
    EXPECT_TRUE(board.waitForStarted(5000));
    const QByteArray line = testing::FirstLine(board);
    EXPECT_TRUE(line.startsWith("device: ")) << line.toStdString();
    testing::WriteBytes(dir / "ComRs", " 3 \r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("THERMAVIK_COM3", QString::fromUtf8(line.mid(8)));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.setWorkingDirectory(QString::fromStdString(dir.string()));
    const std::filesystem::path stateFile = dir / "state.json";
    monitor.start(THERMAVIK_MONITOR, {"--state-file", QString::fromStdString(stateFile.string()),
                                      "--dismiss-boxes-after", "100"});
    EXPECT_TRUE(monitor.waitForStarted(5000));
    const double rate = WakeupsASecond([&] { return testing::ReadState(stateFile); });
    monitor.kill();
    monitor.waitForFinished(5000);
    board.kill();
    board.waitForFinished(5000);
    return rate;
}

// Both programs with their window, each drained at its default interval.
TEST_F(PortUnderWineTest, WakesAtMostTwiceAsOftenAsTheLinuxProgramOnTheSameStream) {
    const QStringList boardArgs{"--temperature", "25.5"};
    Board board(wine(), boardArgs);
    WineMonitor monitor(wine());
    testing::WriteBytes(monitor.file("ComRs"), " 3 \r\n");
    monitor.start({"--dismiss-boxes-after", "100"});
    const double windows = WakeupsASecond([&] { return monitor.state(); });
    testing::TempDir dir;
    const double onLinux = LinuxWakeupsASecond(boardArgs, dir.path());
    RecordProperty("windows_wakeups_a_second", std::to_string(windows));
    RecordProperty("linux_wakeups_a_second", std::to_string(onLinux));
    EXPECT_GT(onLinux, 0.0);
    EXPECT_LE(windows, 2 * onLinux)
        << "thermavik.exe woke " << windows << " times a second, the Linux program " << onLinux;
}

} // namespace
} // namespace thermavik::windows
