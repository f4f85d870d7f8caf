// The monitor of many boards with the wall of its own boards, as a real process on
// pseudo-terminals, read back from the wall's state file beside a wall fed by a real broker.

#include "headless_fixture.h"

#include "wall/json_reader.h"

#include <QImage>

namespace thermavik::e2e {
namespace {

using testing::Broker;

constexpr char kIdA[] = "280AC53E0400009B"; // the simulator's own
constexpr char kIdB[] = "28FFBBCCDD000011"; // last by name: first only by its alarm
constexpr char kIdC[] = "28CCCCCCCC000022";
// Points inside the second and the third tile of the wall's first row, near their bottom-left
// corner: the tiles (236 by 156, 8 apart) start a gap inside the window's margin, under the
// filter box.
constexpr int kSecondTileX = 19 + 236 + 8;
constexpr int kThirdTileX = 19 + 2 * (236 + 8);
constexpr int kTileRowY = 190;

// The tiles of a wall's state file in their order, as "ID alarm link temperature status".
std::vector<std::string> Tiles(const std::filesystem::path& path) {
    std::vector<std::string> shown;
    const wall::JsonRead read = wall::ReadJson(ReadBytes(path), {1 << 20, 8, 1024, 10000});
    const wall::JsonValue* tiles = read.value ? read.value->member("tiles") : nullptr;
    if (tiles == nullptr) {
        return shown;
    }
    for (const wall::JsonValue& t : tiles->items) {
        const std::optional<double> temperature = t.numberAt("temperature");
        shown.push_back(t.textAt("id").value_or("?") + " " + t.textAt("alarm").value_or("?") + " " +
                        t.textAt("link").value_or("?") + " " +
                        (temperature ? std::to_string(*temperature) : "null") + " " +
                        t.textAt("sensor_status").value_or("?"));
    }
    return shown;
}

std::string Tile(const std::string& id, const std::string& alarm, const std::string& link,
                 double temperature) {
    return id + " " + alarm + " " + link + " " + std::to_string(temperature) + " ok";
}

class OwnBoardsWallTest : public HeadlessTest {
protected:
    Broker broker;

    // A program with a window on the offscreen platform, its stderr in `name`.
    void start(Process& process, const QStringList& args, const char* name) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.p.setProcessEnvironment(env);
        process.errors = dir.path() / name;
        process.p.setStandardErrorFile(QString::fromStdString(process.errors.string()));
        process.p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        process.p.start(THERMAVIK_MONITOR, args);
        ASSERT_TRUE(process.p.waitForStarted(5000));
    }
    QString file(const char* name) const { return QString::fromStdString(path(name)); }
};

TEST_F(OwnBoardsWallTest, ShowsItsBoardsAsTheBrokersWallDoesAlarmsFirstAndAPulledBoardClosed) {
    Process a, b, c, monitor, brokerWall;
    const QString deviceA = startBoard(a, {"--temperature", "21.5"});
    const QString deviceB = startBoard(b, {"--temperature", "33", "--sensor-id", kIdB});
    const QString deviceC = startBoard(c, {"--temperature", "25", "--sensor-id", kIdC});
    start(brokerWall,
          {"--wall", QString::fromStdString(broker.url("lab")), "--state-file",
           file("broker-wall.json"), "--settings-dir", file("broker-wall")},
          "broker-wall.txt");
    start(monitor,
          {"--boards", deviceA + "," + deviceB + "," + deviceC, "--wall", "--state-file",
           file("wall.json"), "--record", file("{board}.csv"), "--mqtt",
           QString::fromStdString(broker.url("lab")), "--screenshot", file("wall.png"),
           "--settings-dir", QString::fromStdString(dir.path().string())},
          "monitor.txt");
    const std::vector<std::string> reading{
        Tile(kIdB, "high", "ok", 33), Tile(kIdA, "none", "ok", 21.5), Tile(kIdC, "none", "ok", 25)};
    EXPECT_TRUE(Eventually([&] { return Tiles(dir.path() / "wall.json") == reading; }, 20000))
        << ReadBytes(dir.path() / "wall.json") << monitor.said();
    EXPECT_TRUE(
        Eventually([&] { return Tiles(dir.path() / "broker-wall.json") == reading; }, 20000))
        << ReadBytes(dir.path() / "broker-wall.json") << brokerWall.said();

    // Its board pulled, the board that read fine shows its link closed, a fault among the alarms.
    c.p.kill();
    c.p.waitForFinished(5000);
    const std::vector<std::string> pulled{Tile(kIdC, "none", "closed", 25),
                                          Tile(kIdB, "high", "ok", 33),
                                          Tile(kIdA, "none", "ok", 21.5)};
    EXPECT_TRUE(Eventually([&] { return Tiles(dir.path() / "wall.json") == pulled; }, 20000))
        << ReadBytes(dir.path() / "wall.json") << monitor.said();
    EXPECT_TRUE(Eventually([&] { return Tiles(dir.path() / "broker-wall.json") == pulled; }, 20000))
        << ReadBytes(dir.path() / "broker-wall.json") << brokerWall.said();
    // Each board keeps its record as without the wall.
    for (const QString& device : {deviceA, deviceB, deviceC}) {
        const std::string name = device.mid(device.lastIndexOf('/') + 1).toStdString();
        EXPECT_NE(ReadBytes(dir.path() / ("dev_pts_" + name + ".csv")), "") << name;
    }

    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(10000));
    EXPECT_EQ(monitor.p.exitCode(), 0) << monitor.said();
    // The screenshot of the end: the alarm's tile red beside the closed one, the board reading
    // fine white after them.
    const QImage shot(file("wall.png"));
    ASSERT_FALSE(shot.isNull()) << monitor.said();
    const QColor alarm = shot.pixelColor(kSecondTileX, kTileRowY);
    EXPECT_GT(alarm.red(), 150);
    EXPECT_LT(alarm.green(), 80);
    EXPECT_EQ(shot.pixelColor(kThirdTileX, kTileRowY), QColor(Qt::white));
}

} // namespace
} // namespace thermavik::e2e
