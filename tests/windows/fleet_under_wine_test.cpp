// thermavik.exe --headless --boards under Wine: two COM ports that are pseudo-terminals, each
// fed by a (Linux) board simulator of its own, each board recorded and judged on its own.

#include "support/files.h"
#include "support/polling.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"
#include "support/wine_board.h"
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
using testing::ComBoard;
using testing::kDeadlineMs;
using testing::ReadBytes;
using testing::WinePrefix;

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

// thermavik.exe --headless with its settings and its boards' files in a folder of the test's
// (`{board}.json`, and `{board}.csv` with `record`), and what it said on stderr.
class HeadlessMonitor {
public:
    HeadlessMonitor(const WinePrefix& wine, const fs::path& dir, const QStringList& args,
                    bool record)
        : dir_(dir) {
        const QString files = WinePrefix::windowsPath(dir) + "\\{board}";
        QStringList all{"--headless", "--settings-dir", WinePrefix::windowsPath(dir),
                        "--state-file", files + ".json"};
        if (record) {
            all << "--record" << files + ".csv";
        }
        EXPECT_TRUE(wine.start(process, testing::kMonitor, all + args));
    }
    ~HeadlessMonitor() {
        process.kill();
        process.waitForFinished(5000);
    }
    HeadlessMonitor(const HeadlessMonitor&) = delete;
    HeadlessMonitor& operator=(const HeadlessMonitor&) = delete;

    // What it has said so far, its lines ended by "\n" alone.
    const std::string& said() {
        process.waitForReadyRead(10);
        errors_ += process.readAllStandardError().replace("\r\n", "\n").toStdString();
        return errors_;
    }
    QJsonObject state(const std::string& board) const {
        return testing::ReadState(dir_ / (board + ".json"));
    }
    std::vector<std::string> rows(const std::string& board) const {
        return Rows(dir_ / (board + ".csv"));
    }
    std::string record(const std::string& board) const {
        return ReadBytes(dir_ / (board + ".csv"));
    }

    QProcess process;

private:
    fs::path dir_;
    std::string errors_;
};

using FleetUnderWineTest = testing::WineTest;

TEST_F(FleetUnderWineTest, RecordsEachBoardUnderItsOwnIdAndTimesOutTheOneThatStops) {
    ComBoard com3(wine(), 3, {"--sensor-id", "280A000000000003", "--temperature", "21.5"});
    ComBoard com4(wine(), 4, {"--sensor-id", "280A000000000004", "--temperature", "23.25"});
    testing::TempDir dir;
    HeadlessMonitor monitor(wine(), dir.path(), {"--boards", "3,4"}, true);
    const std::string id3 = "280A000000000003", id4 = "280A000000000004";
    ASSERT_TRUE(testing::Eventually(
        [&] {
            monitor.said();
            return monitor.rows(id3).size() >= 3 && monitor.rows(id4).size() >= 3 &&
                   Caption(monitor.state(id4), "shiwenLabel3") == "23.2500";
        },
        kDeadlineMs))
        << monitor.said();
    EXPECT_TRUE(AllHold(monitor.rows(id3), ",28 0A 00 00 00 00 00 03,")) << monitor.record(id3);
    EXPECT_TRUE(AllHold(monitor.rows(id3), ",COM3,")) << monitor.record(id3);
    EXPECT_TRUE(AllHold(monitor.rows(id4), ",28 0A 00 00 00 00 00 04,")) << monitor.record(id4);
    EXPECT_TRUE(AllHold(monitor.rows(id4), ",COM4,")) << monitor.record(id4);
    EXPECT_EQ(Caption(monitor.state(id3), "shiwenLabel3"), "21.5000");
    // Before the first frame named a board, its files had its port's name, which Windows
    // would take for the port itself: "COM3.json" is the device COM3.
    EXPECT_TRUE(fs::exists(dir.path() / "COM3_.json")) << monitor.said();
    EXPECT_TRUE(fs::exists(dir.path() / "COM4_.json")) << monitor.said();
    EXPECT_EQ(monitor.said().find("cannot"), std::string::npos) << monitor.said();

    com3.signal(SIGSTOP);
    QJsonObject s3;
    ASSERT_TRUE(testing::Eventually(
        [&] { return Caption(s3 = monitor.state(id3), "Label3") == "通信中断，系统未联机！"; },
        kDeadlineMs))
        << testing::Summary(s3) << monitor.said();
    EXPECT_TRUE(testing::PortOpen(s3)) << "silence alone leaves the port open";
    const QJsonObject s4 = monitor.state(id4);
    EXPECT_EQ(Caption(s4, "Label3"), " 已联机，温度正常！") << testing::Summary(s4);
    // The other board goes on: its record grows, the silent one's says the timeout.
    const std::size_t rows4 = monitor.rows(id4).size();
    EXPECT_TRUE(testing::Eventually(
        [&] {
            const std::vector<std::string> rows3 = monitor.rows(id3);
            return monitor.rows(id4).size() > rows4 + 1 && !rows3.empty() &&
                   rows3.back().find(",timeout,") != std::string::npos;
        },
        kDeadlineMs))
        << monitor.record(id3) << monitor.record(id4);
    EXPECT_TRUE(AllHold(monitor.rows(id4), ",ok,COM4,")) << monitor.record(id4);
    EXPECT_EQ(monitor.process.state(), QProcess::Running) << monitor.said();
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
    HeadlessMonitor monitor(wine(), dir.path(), {"--reconnect", "--boards", "all"}, false);
    const auto shows = [&](const std::string& id, const char* port, const char* temperature) {
        QJsonObject s;
        const bool shown = testing::Eventually(
            [&] {
                monitor.said();
                return Caption(s = monitor.state(id), "shiwenLabel3") == temperature;
            },
            kDeadlineMs);
        EXPECT_TRUE(shown) << id << ": " << testing::Summary(s) << monitor.said();
        EXPECT_EQ(Caption(s, "LabSJ(1)").toStdString(), port) << id;
        EXPECT_EQ(std::as_const(s)["port"]["device"].toString().toStdString(), port) << id;
    };
    shows("280A000000000005", "COM5", "20.5000");

    ComBoard com7(wine(), 0, {"--sensor-id", "280A000000000007", "--temperature", "19.5"});
    fs::create_symlink(com7.device, later);
    shows("280A000000000007", "COM7", "19.5000");
    EXPECT_NE(monitor.said().find("COM7 (COM7) is free; the port is open"), std::string::npos)
        << monitor.said();
    EXPECT_EQ(monitor.said().find("COM1 (COM"), std::string::npos) << monitor.said();
}

} // namespace
} // namespace thermavik::windows
