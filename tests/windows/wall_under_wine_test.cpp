// thermavik.exe --wall under Wine on a display of its own, subscribed to a (Linux) mosquitto
// on 127.0.0.1 that the test starts and publishes to: the tiles in the wall's state file, the
// window closed, and its picture.

#include "support/files.h"
#include "support/mqtt_broker.h"
#include "support/polling.h"
#include "support/wine_desktop.h"
#include "support/wine_monitor.h"
#include "support/wine_prefix.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

namespace thermavik::windows {
namespace {

namespace fs = std::filesystem;
using testing::kDeadlineMs;
using testing::WinePrefix;

// A board's state as its monitor publishes it, read now.
std::string StateOf(const std::string& temperature, const std::string& alarm,
                    const std::string& link, const std::string& sensorId) {
    const std::string now =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    return R"({"time":")" + now + R"(","temperature":)" + temperature + R"(,"reading_time":")" +
           now + R"(","sensor_id":")" + sensorId + R"(","sensor_status":"ok","alarm":")" + alarm +
           R"(","link":")" + link + R"(","port":"COM3","reading":true,"seq":1,"dropped":0})";
}

// The tiles of the wall's state file in their order, as "name alarm link".
std::vector<std::string> Tiles(const fs::path& state) {
    std::vector<std::string> tiles;
    const QJsonObject wall = testing::ReadState(state);
    for (const QJsonValue& t : wall["tiles"].toArray()) {
        tiles.push_back(
            (t["name"].toString() + " " + t["alarm"].toString() + " " + t["link"].toString())
                .toStdString());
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

using WallUnderWineTest = testing::WineTest;

TEST_F(WallUnderWineTest, ShowsEveryBoardOfThePrefixAlarmsFirstAndFollowsTheBroker) {
    testing::Broker broker;
    testing::Subscriber client(broker.port());
    const std::string oven = "28BB000000000002", cold = "28CC000000000003";
    const std::string bench = "28AA000000000001", store = "28DD000000000004";
    client.publish("lab/" + bench + "/state", StateOf("23.29", "none", "ok", bench), true);
    client.publish("lab/" + oven + "/state", StateOf("35.53", "high", "ok", oven), true);
    client.publish("lab/" + cold + "/state", StateOf("16", "low", "ok", cold), true);
    client.publish("lab/" + store + "/state", StateOf("21", "none", "ok", store), true);
    testing::TempDir dir;
    testing::WriteBytes(dir.path() / "names.txt", bench + " = Bench 1\n" + oven + " = Oven line\n" +
                                                      cold + " = Cold room\n" + store +
                                                      " = Store\n");
    const fs::path state = dir.path() / "wall.json";
    // The picture is the README's.
    const fs::path picture = fs::current_path() / "wall-windows.png";
    fs::remove(picture);
    testing::WineDesktop desktop(wine());
    QProcess wall;
    ASSERT_TRUE(wine().start(wall, testing::kMonitor,
                             {"--wall", QString::fromStdString(broker.url("lab")), "--names",
                              WinePrefix::windowsPath(dir.path() / "names.txt"), "--settings-dir",
                              WinePrefix::windowsPath(dir.path()), "--state-file",
                              WinePrefix::windowsPath(state), "--screenshot",
                              WinePrefix::windowsPath(picture)}));
    const std::vector<std::string> retained{"Cold room low ok", "Oven line high ok",
                                            "Bench 1 none ok", "Store none ok"};
    EXPECT_TRUE(testing::Eventually([&] { return Tiles(state) == retained; }, kDeadlineMs))
        << Joined(Tiles(state)) << wall.readAllStandardError().toStdString();

    // Live, on the subscriber's own thread: a timeout and an offline board move up.
    client.publish("lab/" + bench + "/state", StateOf("22.75", "none", "timeout", bench));
    client.publish("lab/" + store + "/availability/pc-1", "offline");
    const std::vector<std::string> live{"Bench 1 none timeout", "Cold room low ok",
                                        "Oven line high ok", "Store none offline"};
    EXPECT_TRUE(testing::Eventually([&] { return Tiles(state) == live; }, kDeadlineMs))
        << Joined(Tiles(state));

    const QString window = desktop.waitForWindow("Thermavik wall");
    ASSERT_FALSE(window.isEmpty()) << "no window";
    desktop.key(window, "alt+F4");
    ASSERT_TRUE(wall.waitForFinished(kDeadlineMs)) << "still running after Alt+F4";
    EXPECT_EQ(wall.exitCode(), 0) << wall.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::exists(picture) && fs::file_size(picture) > 1000) << picture;
}

} // namespace
} // namespace thermavik::windows
