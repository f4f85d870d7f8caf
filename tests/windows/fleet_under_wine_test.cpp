// thermavik.exe --headless --boards under Wine: two COM ports that are pseudo-terminals, each
// fed by a (Linux) board simulator of its own, each board recorded and judged on its own.

#include "support/files.h"
#include "support/polling.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"
#include "support/wine_monitor.h"
#include "support/wine_prefix.h"

#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace thermavik::windows {
namespace {

namespace fs = std::filesystem;
using testing::Caption;
using testing::kDeadlineMs;
using testing::ReadBytes;
using testing::WinePrefix;

// The simulator on a new pseudo-terminal, which Wine's programs open as COMn (none for 0).
class ComBoard {
public:
    ComBoard(const WinePrefix& wine, int com, const QStringList& args) {
        process.start(THERMAVIK_BOARD, args + QStringList{"--quiet"});
        EXPECT_TRUE(process.waitForStarted(5000));
        const QByteArray line = testing::FirstLine(process);
        EXPECT_TRUE(line.startsWith("device: ")) << line.toStdString();
        device = line.mid(8).toStdString();
        if (com > 0) {
            testing::GiveComPortToWine(wine.path(), com, device);
        }
    }
    ~ComBoard() {
        signal(SIGCONT);
        process.kill();
        process.waitForFinished(5000);
    }
    ComBoard(const ComBoard&) = delete;
    ComBoard& operator=(const ComBoard&) = delete;

    // Stopped, the simulator holds its terminal open and sends nothing: a silent line.
    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    QProcess process;
    std::string device;
};

// The rows of a record after its header line.
std::vector<std::string> Rows(const fs::path& record) {
    std::vector<std::string> rows;
    const std::string text = ReadBytes(record);
    for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();) {
        const std::size_t end = text.find('\n', at + 1);
        if (end == std::string::npos) {
            break; // a row not written whole yet
        }
        rows.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return rows;
}

bool AllHold(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows) {
        if (row.find(text) == std::string::npos) {
            return false;
        }
    }
    return !rows.empty();
}

using FleetUnderWineTest = testing::WineTest;

TEST_F(FleetUnderWineTest, RecordsEachBoardUnderItsOwnIdAndTimesOutTheOneThatStops) {
    ComBoard com3(wine(), 3, {"--sensor-id", "280A000000000003", "--temperature", "21.5"});
    ComBoard com4(wine(), 4, {"--sensor-id", "280A000000000004", "--temperature", "23.25"});
    testing::TempDir dir;
    const QString files = WinePrefix::windowsPath(dir.path()) + "\\{board}";
    QProcess monitor;
    ASSERT_TRUE(wine().start(monitor, testing::kMonitor,
                             {"--headless", "--boards", "3,4", "--settings-dir",
                              WinePrefix::windowsPath(dir.path()), "--record", files + ".csv",
                              "--state-file", files + ".json"}));
    const fs::path state3 = dir.path() / "280A000000000003.json";
    const fs::path state4 = dir.path() / "280A000000000004.json";
    const fs::path record3 = dir.path() / "280A000000000003.csv";
    const fs::path record4 = dir.path() / "280A000000000004.csv";
    std::string errors;
    const auto said = [&] {
        monitor.waitForReadyRead(10);
        errors += monitor.readAllStandardError().replace("\r\n", "\n").toStdString();
        return errors;
    };
    ASSERT_TRUE(testing::Eventually(
        [&] {
            said();
            return Rows(record3).size() >= 3 && Rows(record4).size() >= 3 &&
                   Caption(testing::ReadState(state4), "shiwenLabel3") == "23.2500";
        },
        kDeadlineMs))
        << errors;
    EXPECT_TRUE(AllHold(Rows(record3), ",28 0A 00 00 00 00 00 03,")) << ReadBytes(record3);
    EXPECT_TRUE(AllHold(Rows(record3), ",COM3,")) << ReadBytes(record3);
    EXPECT_TRUE(AllHold(Rows(record4), ",28 0A 00 00 00 00 00 04,")) << ReadBytes(record4);
    EXPECT_TRUE(AllHold(Rows(record4), ",COM4,")) << ReadBytes(record4);
    EXPECT_EQ(Caption(testing::ReadState(state3), "shiwenLabel3"), "21.5000");
    // Before the first frame named a board, its files had its port's name, which Windows
    // would take for the port itself: "COM3.json" is the device COM3.
    EXPECT_TRUE(fs::exists(dir.path() / "COM3_.json")) << errors;
    EXPECT_TRUE(fs::exists(dir.path() / "COM4_.json")) << errors;
    EXPECT_EQ(said().find("cannot"), std::string::npos) << errors;

    com3.signal(SIGSTOP);
    QJsonObject s3;
    ASSERT_TRUE(testing::Eventually(
        [&] {
            s3 = testing::ReadState(state3);
            return Caption(s3, "Label3") == "通信中断，系统未联机！";
        },
        kDeadlineMs))
        << testing::Summary(s3) << said();
    EXPECT_TRUE(testing::PortOpen(s3)) << "silence alone leaves the port open";
    const QJsonObject s4 = testing::ReadState(state4);
    EXPECT_EQ(Caption(s4, "Label3"), " 已联机，温度正常！") << testing::Summary(s4);
    // The other board goes on: its record grows, the silent one's says the timeout.
    const std::size_t rows4 = Rows(record4).size();
    EXPECT_TRUE(testing::Eventually(
        [&] {
            const std::vector<std::string> rows3 = Rows(record3);
            return Rows(record4).size() > rows4 + 1 && !rows3.empty() &&
                   rows3.back().find(",timeout,") != std::string::npos;
        },
        kDeadlineMs))
        << ReadBytes(record3) << ReadBytes(record4);
    EXPECT_TRUE(AllHold(Rows(record4), ",ok,COM4,")) << ReadBytes(record4);
    EXPECT_EQ(monitor.state(), QProcess::Running) << said();
    monitor.kill();
    monitor.waitForFinished(5000);
}

// Wine lists a COM port in the system's lists only when its mount manager made it, at the
// start of a session, from the ports of its registry (HKLM\Software\Wine\Ports): a link made
// in dosdevices later opens, but no list names it. A port of the registry whose device comes
// only later is listed all the same, and opens once its device is there.
TEST_F(FleetUnderWineTest, AllFindsTheComPortsWineListsAndOpensOneWhoseDeviceComesLater) {
    testing::TempDir dir;
    const fs::path later = dir.path() / "later";
    ComBoard com5(wine(), 0, {"--sensor-id", "280A000000000005", "--temperature", "20.5"});
    for (const auto& [port, device] : {std::pair{"COM5", com5.device}, {"COM7", later.string()}}) {
        const testing::WineRun add =
            wine().run("reg", {"add", "HKLM\\Software\\Wine\\Ports", "/v", port, "/d",
                               QString::fromStdString(device), "/f"});
        ASSERT_TRUE(add.finished && add.exitCode == 0) << add.err;
    }
    wine().waitForAllPrograms(); // the next session's mount manager makes them
    const QString files = WinePrefix::windowsPath(dir.path()) + "\\{board}";
    QProcess monitor;
    ASSERT_TRUE(
        wine().start(monitor, testing::kMonitor,
                     {"--headless", "--reconnect", "--boards", "all", "--settings-dir",
                      WinePrefix::windowsPath(dir.path()), "--state-file", files + ".json"}));
    std::string errors;
    const auto shows = [&](const char* id, const char* port, const char* temperature) {
        QJsonObject s;
        const bool shown = testing::Eventually(
            [&] {
                monitor.waitForReadyRead(10);
                errors += monitor.readAllStandardError().replace("\r\n", "\n").toStdString();
                s = testing::ReadState(dir.path() / (std::string(id) + ".json"));
                return Caption(s, "shiwenLabel3") == temperature;
            },
            kDeadlineMs);
        EXPECT_TRUE(shown) << id << ": " << testing::Summary(s) << errors;
        EXPECT_EQ(Caption(s, "LabSJ(1)").toStdString(), port) << id;
        EXPECT_EQ(std::as_const(s)["port"]["device"].toString().toStdString(), port) << id;
    };
    shows("280A000000000005", "COM5", "20.5000");

    ComBoard com7(wine(), 0, {"--sensor-id", "280A000000000007", "--temperature", "19.5"});
    fs::create_symlink(com7.device, later);
    shows("280A000000000007", "COM7", "19.5000");
    EXPECT_NE(errors.find("COM7 (COM7) is free; the port is open"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("COM1 (COM"), std::string::npos) << errors;
    monitor.kill();
    monitor.waitForFinished(5000);
}

} // namespace
} // namespace thermavik::windows
