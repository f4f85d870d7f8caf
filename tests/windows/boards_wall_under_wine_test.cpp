// thermavik.exe --boards with --wall under Wine on a display of its own: two COM ports that
// are pseudo-terminals, each fed by a (Linux) board simulator of its own, both boards' tiles
// read back from the wall's state file, a stopped board's tile timed out, the window closed.

#include "support/files.h"
#include "support/polling.h"
#include "support/wine_board.h"
#include "support/wine_desktop.h"
#include "support/wine_monitor.h"
#include "support/wine_prefix.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace thermavik::windows {
namespace {

namespace fs = std::filesystem;
using testing::ComBoard;
using testing::kDeadlineMs;
using testing::WinePrefix;

// The tiles of the wall's state file in their order, as "ID alarm link", with the temperature
// after it when `temperatures`.
std::vector<std::string> Tiles(const fs::path& state, bool temperatures = true) {
    std::vector<std::string> tiles;
    const QJsonObject wall = testing::ReadState(state);
    for (const QJsonValue& t : wall["tiles"].toArray()) {
        QString tile =
            t["id"].toString() + " " + t["alarm"].toString() + " " + t["link"].toString();
        if (temperatures) {
            tile += " " + QString::number(t["temperature"].toDouble());
        }
        tiles.push_back(tile.toStdString());
    }
    return tiles;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += item + "; ";
    }
    return text;
}

using BoardsWallUnderWineTest = testing::WineTest;

TEST_F(BoardsWallUnderWineTest, ShowsBothBoardsOfTwoComPortsAlarmsFirstAndTheStoppedOneTimedOut) {
    const std::string bench = "280A000000000003", oven = "280A000000000004";
    ComBoard com3(wine(), 3,
                  {"--sensor-id", QString::fromStdString(bench), "--temperature", "21.5"});
    ComBoard com4(wine(), 4, {"--sensor-id", QString::fromStdString(oven), "--temperature", "33"});
    testing::TempDir dir;
    const fs::path state = dir.path() / "wall.json";
    testing::WineDesktop desktop(wine());
    QProcess monitor;
    ASSERT_TRUE(wine().start(monitor, testing::kMonitor,
                             {"--boards", "3,4", "--wall", "--settings-dir",
                              WinePrefix::windowsPath(dir.path()), "--state-file",
                              WinePrefix::windowsPath(state)}));
    const std::vector<std::string> reading{oven + " high ok 33", bench + " none ok 21.5"};
    EXPECT_TRUE(testing::Eventually([&] { return Tiles(state) == reading; }, kDeadlineMs))
        << Joined(Tiles(state)) << monitor.readAllStandardError().toStdString();

    // A silent line: its tile moves up, timed out, the other board goes on.
    com3.signal(SIGSTOP);
    const std::vector<std::string> silent{bench + " none timeout", oven + " high ok"};
    EXPECT_TRUE(testing::Eventually([&] { return Tiles(state, false) == silent; }, kDeadlineMs))
        << Joined(Tiles(state)) << monitor.readAllStandardError().toStdString();

    const QString window = desktop.waitForWindow("Thermavik wall");
    ASSERT_FALSE(window.isEmpty()) << "no window";
    desktop.key(window, "alt+F4");
    ASSERT_TRUE(monitor.waitForFinished(kDeadlineMs)) << "still running after Alt+F4";
    EXPECT_EQ(monitor.exitCode(), 0) << monitor.readAllStandardError().toStdString();
}

} // namespace
} // namespace thermavik::windows
