// The wall as a real process on a real mosquitto broker, read back from its state file.

#include "headless_fixture.h"

#include "history/time_text.h"
#include "wall/json_reader.h"

#include <chrono>

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Subscriber;

// The system clock, not a steady one: the wall, another process, has to set these times against
// its own clock.
history::Millis Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A state as a monitor publishes it, read `ageMs` ago (without a reading time when negative).
std::string StateOf(double temperature, const std::string& alarm, const std::string& link,
                    const std::string& sensorId, history::Millis ageMs = 0) {
    // A negative age is clamped to 0 here, so with -1 the state still carries the present time and
    // only reading_time is left out. With 10800000 both times lie three hours back.
    const std::string time = history::UtcMillisText(Now() - std::max<history::Millis>(0, ageMs));
    return R"({"time":")" + time + R"(","temperature":)" + std::to_string(temperature) +
           (ageMs < 0 ? std::string() : R"(,"reading_time":")" + time + R"(")") +
           R"(,"sensor_id":")" + sensorId + R"(","sensor_status":"ok","alarm":")" + alarm +
           R"(","link":")" + link + R"(","port":"COM3","reading":true,"seq":1,"dropped":0})";
}

// The tiles of the state file in their order, as "ID alarm link", and each one's name.
struct Shown {
    // Id, alarm and link in one string, so that comparing two vectors checks the order and the
    // contents of the tiles at once.
    std::vector<std::string> order;
    std::map<std::string, std::string> names;
};

// A file that gives no value or has no "tiles" yields an empty Shown, not a failure, so callers
// can poll with it while the wall is still starting.
Shown ReadWall(const std::filesystem::path& path) {
    Shown shown;
    // These limits have to let through a file of 4096 tiles, which the test of the board bound
    // reads here. The pointer below leads into `read`, which must outlive the loop.
    const wall::JsonRead read = wall::ReadJson(ReadBytes(path), {1 << 20, 8, 1024, 10000});
    const wall::JsonValue* tiles = read.value ? read.value->member("tiles") : nullptr;
    if (tiles == nullptr) {
        return shown;
    }
    for (const wall::JsonValue& t : tiles->items) {
        // A missing field becomes "?", so an incomplete tile shows up as a mismatch in the
        // comparison and is not skipped.
        const std::string id = t.textAt("id").value_or("?");
        shown.order.push_back(id + " " + t.textAt("alarm").value_or("?") + " " +
                              t.textAt("link").value_or("?"));
        shown.names[id] = t.textAt("name").value_or("?");
    }
    return shown;
}

// Each tile of the state file as "ID stale|live AGE" (AGE "-" without one).
std::vector<std::string> Freshness(const std::filesystem::path& path) {
    std::vector<std::string> shown;
    const wall::JsonRead read = wall::ReadJson(ReadBytes(path));
    const wall::JsonValue* tiles = read.value ? read.value->member("tiles") : nullptr;
    // Without tiles the loop runs over an empty vector. Both arms give a temporary, which the
    // range-for keeps alive to its end.
    for (const wall::JsonValue& t : tiles ? tiles->items : std::vector<wall::JsonValue>{}) {
        const std::optional<double> age = t.numberAt("age");
        shown.push_back(t.textAt("id").value_or("?") + " " +
                        (t.booleanAt("stale").value_or(false) ? "stale " : "live ") +
                        (age ? std::to_string(long(*age / 60)) + "min" : std::string("-")));
    }
    return shown;
}

// Each test starts the wall itself, because some must put retained states or a names file in place
// first. Members are destroyed in reverse order: the wall process before its broker, the folder
// last.
class WallTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    Broker broker;
    Process wall;

    std::filesystem::path state() const { return dir.path() / "wall.json"; }

    // The state file, the settings and stderr all go to the test's own folder, and "lab" is the
    // topic prefix the tests publish under. The ASSERT at the end leaves only this helper, so a
    // test goes on after a failed start.
    void startWall(const QStringList& more = {}) {
        wall.errors = dir.path() / "wall.err";
        wall.p.setStandardErrorFile(QString::fromStdString(wall.errors.string()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        wall.p.setProcessEnvironment(env);
        wall.p.start(THERMAVIK_MONITOR,
                     QStringList{"--wall", QString::fromStdString(broker.url("lab")),
                                 "--state-file", QString::fromStdString(state().string()),
                                 "--settings-dir", QString::fromStdString(dir.path().string())} +
                         more);
        ASSERT_TRUE(wall.p.waitForStarted(5000));
    }
    // The whole list must match, so a tile too many fails as well as a wrong order. The file is
    // read anew at each poll, and states in between do no harm.
    bool showsInOrder(const std::vector<std::string>& wanted, int deadlineMs = 20000) {
        return Eventually([&] { return ReadWall(state()).order == wanted; }, deadlineMs);
    }
};

TEST_F(WallTest, ShowsEveryBoardOfThePrefixWithAlarmsAndOfflineBoardsFirst) {
    Subscriber broker_client(broker.port());
    const std::string a = "28AA000000000001", b = "28BB000000000002", c = "28CC000000000003";
    // Retained, as the last argument says: the wall starts later and gets from the broker only
    // what it has kept.
    broker_client.publish("lab/" + a + "/state",
                          StateOf(22.5, "none", "ok", "28 AA 00 00 00 00 00 01"), true);
    broker_client.publish("lab/" + b + "/state",
                          StateOf(31.25, "high", "ok", "28 BB 00 00 00 00 00 02"), true);
    broker_client.publish("lab/" + c + "/state",
                          StateOf(21, "none", "ok", "28 CC 00 00 00 00 00 03"), true);
    // The state of this board says its link is ok; the availability message alone has to turn its
    // tile to offline.
    broker_client.publish("lab/" + c + "/availability/pc-1", "offline", true);
    // What the wall must pass over: another prefix, garbage, a topic of no board.
    broker_client.publish("other/28DD000000000004/state", StateOf(20, "none", "ok", "x"), true);
    broker_client.publish("lab/28EE000000000005/state", "{\"alarm\":[[[[[[[[[[[[", true);
    broker_client.publish("lab/28FF000000000006/state", std::string(20000, '{'), true);
    // The key is written as the sensor_id inside the state, with spaces, not as the id in the
    // topic.
    testing::WriteBytes(dir.path() / "names.txt", "28 AA 00 00 00 00 00 01 = Bench 1\n");
    startWall({"--names", QString::fromStdString((dir.path() / "names.txt").string())});

    EXPECT_TRUE(showsInOrder({b + " high ok", c + " none offline", a + " none ok"}))
        << ReadBytes(state()) << wall.said();
    EXPECT_EQ(ReadWall(state()).names[a], "Bench 1");
    // A board without an entry in the names file goes by its sensor_id.
    EXPECT_EQ(ReadWall(state()).names[b], "28 BB 00 00 00 00 00 02");

    // Live: a low alarm on the board that was fine moves it up among the others first.
    broker_client.publish("lab/" + a + "/state",
                          StateOf(12, "low", "ok", "28 AA 00 00 00 00 00 01"));
    // The third place is the same as before, only the alarm differs; that this board now ranks
    // above a fine one shows in the next step, when the offline board comes back and falls behind
    // it.
    EXPECT_TRUE(showsInOrder({b + " high ok", c + " none offline", a + " low ok"}))
        << ReadBytes(state());
    // Its monitor back online, the board that was offline goes last.
    broker_client.publish("lab/" + c + "/availability/pc-1", "online");
    EXPECT_TRUE(showsInOrder({b + " high ok", a + " low ok", c + " none ok"}))
        << ReadBytes(state());
    // One line each for the cut-off JSON and the 20000 braces; the message under the other prefix
    // adds none.
    EXPECT_EQ(Occurrences(wall.said(), "is passed over"), 2) << wall.said();
    EXPECT_EQ(wall.p.state(), QProcess::Running) << wall.said();
}

TEST_F(WallTest, ABrokerThatWentAwayIsSaidOnceAndTheWallFollowsItOnceItIsBack) {
    const std::string a = "28AA000000000001";
    {
        // This client is gone before the broker stops, and its retained state stays behind for the
        // wall.
        Subscriber client(broker.port());
        client.publish("lab/" + a + "/state", StateOf(22.5, "none", "ok", "28 AA"), true);
    }
    startWall();
    ASSERT_TRUE(showsInOrder({a + " none ok"})) << ReadBytes(state()) << wall.said();
    broker.stop();
    // The loss must be noticed before the broker returns, or a quick restart could pass without
    // the line that is counted at the end.
    EXPECT_TRUE(Eventually([this] {
        return wall.said().find("connection lost") != std::string::npos;
    })) << wall.said();
    broker.start(); // without the retained states: the wall keeps what it had
    Subscriber client(broker.port());
    const std::string b = "28BB000000000002";
    // Published again at each poll: a message that is not retained reaches only those subscribed
    // at that moment, and the wall may not have reconnected yet.
    EXPECT_TRUE(Eventually([&] {
        client.publish("lab/" + b + "/state", StateOf(31, "high", "ok", "28 BB"));
        return ReadWall(state()).order.size() == 2;
    })) << ReadBytes(state())
        << wall.said();
    EXPECT_EQ(ReadWall(state()).order, (std::vector<std::string>{b + " high ok", a + " none ok"}));
    EXPECT_EQ(Occurrences(wall.said(), "connection lost"), 1) << wall.said();
}

// The broker's kept state of a monitor gone long ago is its last word from the start: as old as
// its reading, or stale without a reading time; a live message makes the board live.
TEST_F(WallTest, AStateTheBrokerKeptIsAsOldAsItsReadingUntilALiveOne) {
    const std::string a = "28AA000000000001", b = "28BB000000000002", c = "28CC000000000003";
    Subscriber client(broker.port());
    // Three hours are 10800000 ms, which Freshness shows as 180min.
    client.publish("lab/" + a + "/state", StateOf(21, "none", "ok", "28 AA", 3 * 3600'000), true);
    client.publish("lab/" + b + "/state", StateOf(22, "none", "ok", "28 BB", -1), true);
    // Kept by the broker like the other two, but with a reading just made, so it counts as live
    // from the start.
    client.publish("lab/" + c + "/state", StateOf(23, "none", "ok", "28 CC"), true);
    ASSERT_TRUE(client.waitFor([](const auto& m) { return m.size() >= 3; }));
    startWall();
    EXPECT_TRUE(Eventually([this, &a, &b, &c] {
        return Freshness(state()) ==
               std::vector<std::string>{a + " stale 180min", b + " stale -", c + " live 0min"};
    })) << ReadBytes(state())
        << wall.said();
    // As a monitor publishes it, kept: the broker tells its subscribers it is a live one.
    client.publish("lab/" + a + "/state", StateOf(21.5, "none", "ok", "28 AA"), true);
    // Stale tiles come first, so the first board leaves the top once its new state arrives.
    EXPECT_TRUE(Eventually([this, &a, &b, &c] {
        return Freshness(state()) ==
               std::vector<std::string>{b + " stale -", a + " live 0min", c + " live 0min"};
    })) << ReadBytes(state());
}

TEST_F(WallTest, ShutdownSignalEndsTheWallAsClosingItsWindowDoes) {
    const auto picture = dir.path() / "wall.png";
    startWall({"--screenshot", QString::fromStdString(picture.string())});
    // The state file shows that the wall is up; a signal sent sooner could hit a process still
    // starting.
    ASSERT_TRUE(Eventually([this] { return std::filesystem::exists(state()); }));
    ::kill(pid_t(wall.p.processId()), SIGTERM);
    ASSERT_TRUE(wall.p.waitForFinished(10000));
    // QProcess reports CrashExit for a process that a signal killed, so NormalExit means the wall
    // took the signal and left by itself.
    EXPECT_EQ(wall.p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wall.p.exitCode(), 0) << wall.said();
    EXPECT_TRUE(std::filesystem::exists(picture)) << "the screenshot of the end";
}

TEST_F(WallTest, TheRetainedStatesOfThousandsOfBoardsComeInUpToTheBoundSaidOnce) {
    Subscriber client(broker.port());
    // Four more than the 4096 the wall takes.
    constexpr int kBoards = 4100;
    char id[17];
    for (int i = 0; i < kBoards; ++i) {
        // "28" and 14 hex digits make 16 characters, and the array has one more for the
        // terminating null. The last board, 4099, ends in 1003.
        std::snprintf(id, sizeof id, "28%014X", unsigned(i));
        client.publish(std::string("lab/") + id + "/state", StateOf(22, "none", "ok", id), true);
    }
    // The broker has them all once the last one came back to the client.
    ASSERT_TRUE(client.waitFor([](const auto& m) { return m.size() >= std::size_t(kBoards); }));
    startWall();
    EXPECT_TRUE(Eventually([this] { return ReadWall(state()).order.size() == 4096; }))
        << ReadWall(state()).order.size() << " " << wall.said();
    // Four boards are over the bound, yet the line comes once, not once for each.
    EXPECT_EQ(Occurrences(wall.said(), "more than 4096 boards publish"), 1) << wall.said();
    EXPECT_EQ(Occurrences(wall.said(), "dropped"), 0) << wall.said();
}

TEST_F(WallTest, ARefusedNamesFileEndsTheStartWithOneLine) {
    // The file is never made. The process itself still starts, so startWall passes, and the
    // refusal shows in the exit code and on stderr.
    startWall({"--names", QString::fromStdString((dir.path() / "missing.txt").string())});
    ASSERT_TRUE(wall.p.waitForFinished(10000));
    EXPECT_EQ(wall.p.exitCode(), 2);
    EXPECT_EQ(Lines(wall.said()).size(), 1u) << wall.said();
    EXPECT_NE(wall.said().find("--names "), std::string::npos) << wall.said();
}

} // namespace
} // namespace thermavik::e2e
