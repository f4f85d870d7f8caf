// How the real program starts and ends under ordinary events of a desktop: signals, a lost
// display, a broken standard error, a box open at the end, a command line without a display.
// Every wait has a deadline; none is a fixed sleep.

#include "support/monitor_fixture.h"
#include "support/polling.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"
#include "support/x_display.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

using testing::PortOpen;

constexpr int kDeadlineMs = 20000;

// The lock files the serial port library may leave for a device, in any folder it uses.
std::vector<std::filesystem::path> LockFiles(const QString& device) {
    std::string name = device.toStdString().substr(std::string("/dev/").size());
    std::replace(name.begin(), name.end(), '/', '_');
    std::vector<std::filesystem::path> found;
    for (const char* folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"}) {
        const auto path = std::filesystem::path(folder) / ("LCK.." + name);
        if (std::filesystem::exists(path)) {
            found.push_back(path);
        }
    }
    return found;
}

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(name);
    }
    return env;
}

class LifecycleTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (QProcess* p : {&monitor, &board, &display}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // The simulator on a new pseudo-terminal, sending frames at the given temperature.
    void startBoard(const char* temperature = "25") {
        board.start(THERMAVIK_BOARD, {"--temperature", temperature, "--quiet"});
        ASSERT_TRUE(board.waitForStarted(5000));
        const QByteArray line = testing::FirstLine(board);
        ASSERT_TRUE(line.startsWith("device: ")) << line.toStdString();
        device = QString::fromUtf8(line.mid(8));
        testing::RemoveLeftLockFile(device.toStdString());
    }

    // The monitor on COM3, the board's device, offscreen unless env says otherwise.
    void startMonitor(const QStringList& extra = {},
                      QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        testing::WriteBytes(dir.path() / "ComRs", " 3 \r\n");
        if (!env.contains("QT_QPA_PLATFORM")) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        env.insert("THERMAVIK_COM3", device);
        monitor.setProcessEnvironment(env);
        monitor.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(THERMAVIK_MONITOR, QStringList{"--state-file", path("state.json")} + extra);
        ASSERT_TRUE(monitor.waitForStarted(5000));
    }

    // A display server of its own, which says its number once it accepts clients: ":N".
    QString startDisplay(const char* screen) {
        display.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen});
        EXPECT_TRUE(display.waitForStarted(5000)) << "Xvfb is needed (tools/ensure-packages)";
        const QByteArray number = testing::FirstLine(display);
        EXPECT_FALSE(number.isEmpty()) << "Xvfb gave no display number";
        return ":" + QString::fromLatin1(number);
    }

    QString path(const char* name) const {
        return QString::fromStdString((dir.path() / name).string());
    }

    QJsonObject state() const { return testing::ReadState(dir.path() / "state.json"); }

    // Polls the state file until the predicate holds.
    bool waitFor(const std::function<bool(const QJsonObject&)>& holds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kDeadlineMs) {
            if (const QJsonObject s = state(); !s.isEmpty() && holds(s)) {
                return true;
            }
            if (monitor.waitForFinished(25)) {
                ADD_FAILURE() << "the monitor ended, exit code " << monitor.exitCode();
                return false;
            }
        }
        ADD_FAILURE() << "deadline passed waiting on the state file";
        return false;
    }

    // The end every shutdown must have: status 0, the lock gone, the window saved.
    void expectCleanEnd(const std::string& what) {
        ASSERT_TRUE(monitor.waitForFinished(kDeadlineMs)) << what;
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(monitor.exitCode(), 0) << what;
        EXPECT_TRUE(LockFiles(device).empty()) << what << " left " << LockFiles(device)[0];
        const auto shot = dir.path() / "shot.png";
        EXPECT_TRUE(std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 1000)
            << what;
        EXPECT_EQ(testing::ReadBytes(dir.path() / "ComRs"), " 3 \r\n") << what;
    }

    testing::TempDir dir;
    QProcess board;
    QProcess monitor;
    QProcess display;
    QString device;
};

TEST_F(LifecycleTest, EachShutdownSignalClosesThePortAndSavesTheWindow) {
    startBoard();
    // A hang-up ignored by whoever started the tests would stay ignored by the monitor.
    monitor.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = ::strsignal(number);
        std::filesystem::remove(dir.path() / "shot.png");
        std::filesystem::remove(dir.path() / "state.json");
        startMonitor({"--screenshot", path("shot.png")});
        ASSERT_TRUE(waitFor(PortOpen)) << name;
        ASSERT_FALSE(LockFiles(device).empty()) << "the open port holds a lock file";
        ::kill(pid_t(monitor.processId()), number);
        expectCleanEnd(name);
    }
}

TEST_F(LifecycleTest, LosingTheDisplayClosesThePortAndSavesTheWindow) {
    const QString number = startDisplay("800x600x24");
    startBoard();
    QProcessEnvironment env = WithoutDisplay();
    env.insert("DISPLAY", number);
    env.insert("QT_QPA_PLATFORM", "xcb");
    startMonitor({"--screenshot", path("shot.png")}, env);
    ASSERT_TRUE(waitFor(PortOpen));
    display.kill();
    expectCleanEnd("display lost");
}

TEST_F(LifecycleTest, ClosingTheMainWindowEndsTheProgramWhileTheHistoryWindowIsOpen) {
    const QString number = startDisplay("1280x800x24");
    startBoard();
    QProcessEnvironment env = WithoutDisplay();
    env.insert("DISPLAY", number);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LANG", "en_US.UTF-8");
    startMonitor({"--screenshot", path("shot.png"), "--history"}, env);
    ASSERT_TRUE(waitFor(PortOpen));
    testing::XDisplay x(number.toStdString());
    ASSERT_TRUE(x.connected());
    std::vector<testing::XDisplay::Window> shown;
    ASSERT_TRUE(testing::Eventually([&] { return (shown = x.windows()).size() == 2; }));
    const auto main = std::find_if(shown.begin(), shown.end(),
                                   [](const auto& w) { return w.title != "Temperature history"; });
    ASSERT_NE(main, shown.end());
    x.close(main->id);
    expectCleanEnd("main window closed");
}

TEST_F(LifecycleTest, ABrokenStandardErrorAndNoSoundCardLeaveTheAlarmBeeping) {
    // Standard error is a pipe whose reader has gone, as under `thermavik 2>&1 | head -1`.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const int writeEnd = ends[1];
    monitor.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDERR_FILENO); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ALSA_CARD", "thermavik-no-such-card");
    env.insert("PULSE_SERVER", "unix:/nonexistent/thermavik");
    env.insert("PIPEWIRE_REMOTE", "/nonexistent/thermavik");
    startBoard("33");
    startMonitor({}, env);
    ::close(writeEnd);
    ASSERT_TRUE(waitFor([](const QJsonObject& s) {
        return s["events"].toObject()["beeps"].toInt() >= 3;
    })) << "the alarm goes on beeping";
    monitor.terminate();
    ASSERT_TRUE(monitor.waitForFinished(kDeadlineMs));
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode(), 0);
    EXPECT_TRUE(LockFiles(device).empty());
}

TEST_F(LifecycleTest, QuitAfterEndsOnTimeWhileTheFirstRunBoxIsOpen) {
    // No "ComRs": the start-up shows the warning box, and nobody closes it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    monitor.setProcessEnvironment(env);
    monitor.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    monitor.start(THERMAVIK_MONITOR, {"--state-file", path("state.json"), "--quit-after", "300",
                                      "--screenshot", path("shot.png")});
    ASSERT_TRUE(monitor.waitForFinished(kDeadlineMs)) << "still running with the box open";
    EXPECT_EQ(monitor.exitCode(), 0);
    EXPECT_EQ(state()["events"].toObject()["messageBoxes"].toInt(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "shot.png"));
}

TEST_F(LifecycleTest, AStartWhereNoFontDrawsChineseSaysOnceWhatToInstall) {
    // Fonts of the Latin alphabet only, as on a system without the Chinese ones.
    const auto config = dir.path() / "fonts.conf";
    testing::WriteBytes(config,
                        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                        "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                        "<cachedir>" +
                            (dir.path() / "font-cache").string() + "</cachedir></fontconfig>\n");
    ASSERT_TRUE(std::filesystem::exists("/usr/share/fonts/truetype/dejavu"))
        << "fonts-dejavu-core is needed (tools/ensure-packages)";
    startBoard();
    testing::WriteBytes(dir.path() / "ComRs", " 3 \r\n");
    const std::string line = "thermavik: no font here draws Chinese; install fonts-arphic-uming "
                             "(sudo apt install fonts-arphic-uming)\n";
    for (const bool latinOnly : {true, false}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("THERMAVIK_COM3", device);
        if (latinOnly) {
            env.insert("FONTCONFIG_FILE", QString::fromStdString(config.string()));
        }
        QProcess start;
        start.setProcessEnvironment(env);
        start.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        start.start(THERMAVIK_MONITOR, {"--quit-after", "1000"});
        ASSERT_TRUE(start.waitForFinished(kDeadlineMs));
        EXPECT_EQ(start.exitCode(), 0);
        const std::string said = start.readAllStandardError().toStdString();
        std::size_t times = 0;
        for (auto at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) {
            ++times;
        }
        EXPECT_EQ(times, latinOnly ? 1u : 0u) << said;
    }
}

TEST_F(LifecycleTest, TheCommandLineIsReadWithoutADisplay) {
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        QByteArray output; // the start of standard output, or else of standard error
    } cases[] = {
        {"help", {"--help"}, 0, "Usage: thermavik"},
        {"version", {"--version"}, 0, "thermavik 0."},
        {"bad option", {"--frobnicate"}, 2, "thermavik: unknown option --frobnicate\n"},
        {"quit at once", {"--quit-after", "0"}, 2, "thermavik: --quit-after takes"},
        {"a topic prefix no broker carries",
         {"--headless", "--mqtt", "mqtt://127.0.0.1/$SYS"},
         2,
         "thermavik: --mqtt: the topic prefix \"$SYS\" begins with $, which brokers keep for "
         "their own topics\n"},
        {"a discovery prefix with a wildcard",
         {"--headless", "--mqtt", "mqtt://127.0.0.1", "--mqtt-discovery-prefix", "ha/#"},
         2,
         "thermavik: --mqtt-discovery-prefix: the prefix \"ha/#\" holds the wildcard #\n"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(WithoutDisplay());
        p.start(THERMAVIK_MONITOR, c.arguments);
        ASSERT_TRUE(p.waitForFinished(kDeadlineMs)) << c.name;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.name;
        const QByteArray out =
            c.exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError();
        EXPECT_TRUE(out.startsWith(c.output)) << c.name << ": " << out.toStdString();
    }
}

TEST_F(LifecycleTest, WithoutADisplayTheWindowSaysSoAndEndsWithStatusTwo) {
    testing::WriteBytes(dir.path() / "ComRs", " 3 \r\n");
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    p.start(THERMAVIK_MONITOR, {"--state-file", path("state.json")});
    ASSERT_TRUE(p.waitForFinished(kDeadlineMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "not the toolkit's abort";
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(p.readAllStandardError().toStdString(),
              "thermavik: no display; use --headless to run without a window\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "state.json")) << "the monitor never ran";

    // The history window on a record needs a display as much.
    testing::WriteBytes(dir.path() / "r.csv",
                        "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n"
                        "2026-12-23T04:28:43.456Z,25.5000,,ok,none,ok,COM3,\r\n");
    p.start(THERMAVIK_MONITOR, {"--history", path("r.csv")});
    ASSERT_TRUE(p.waitForFinished(kDeadlineMs));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(p.readAllStandardError().toStdString(),
              "thermavik: no display; use --headless to run without a window\n");

    // A platform named on the command line is a place for the window.
    p.start(THERMAVIK_MONITOR, {"-platform", "offscreen", "--quit-after", "300"});
    ASSERT_TRUE(p.waitForFinished(kDeadlineMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace
} // namespace thermavik::e2e
