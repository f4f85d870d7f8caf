// The real program, offscreen, fed by the board simulator through a pseudo-terminal and
// checked only through its state file. Every wait has a deadline; none is a fixed sleep.

#include "support/monitor_fixture.h"
#include "support/polling.h"
#include "support/process_cpu.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace thermavik::e2e {
namespace {

using Predicate = std::function<bool(const QJsonObject&)>;

using testing::Caption;

class EndToEndTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (QProcess* p : {&monitor, &board}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Starts the simulator on a new pseudo-terminal and waits for its device line.
    void startBoard(const QStringList& args) {
        board.setProgram(THERMAVIK_BOARD);
        board.setArguments(args + QStringList{"--quiet"});
        board.start();
        ASSERT_TRUE(board.waitForStarted(5000));
        const QByteArray line = testing::FirstLine(board);
        ASSERT_TRUE(line.startsWith("device: ")) << line.toStdString();
        device = QString::fromUtf8(line.mid(8));
        testing::RemoveLeftLockFile(device.toStdString());
    }

    void startBoardScript(const std::string& script) {
        const auto path = dir.path() / "script.txt";
        std::ofstream(path) << script;
        startBoard({"--script", QString::fromStdString(path.string())});
    }

    void startMonitor(int comPort = 3, const QStringList& extra = {}) {
        testing::WriteBytes(dir.path() / "ComRs", " " + std::to_string(comPort) + " \r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("THERMAVIK_COM3", device);
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
        monitor.setProcessEnvironment(env);
        monitor.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        monitor.setProgram(THERMAVIK_MONITOR);
        monitor.setArguments(
            QStringList{"--state-file", statePath(), "--dismiss-boxes-after", "100"} + extra);
        monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        monitor.start();
        ASSERT_TRUE(monitor.waitForStarted(5000));
    }

    QString statePath() const {
        return QString::fromStdString((dir.path() / "state.json").string());
    }

    const QJsonObject state() const { return testing::ReadState(dir.path() / "state.json"); }

    // Polls the state file until the predicate holds; the last state read comes back.
    QJsonObject waitFor(const Predicate& holds, int deadlineMs = 20000) {
        QJsonObject s;
        if (testing::Eventually([&] { return !(s = state()).isEmpty() && holds(s); }, deadlineMs)) {
            last = s;
            return s;
        }
        ADD_FAILURE() << "deadline passed; last state: "
                      << QJsonDocument(s).toJson(QJsonDocument::Compact).left(3000).toStdString();
        return s;
    }

    static bool Blanked(const QJsonObject& s) {
        return std::as_const(s)["controls"]["ShiWenQXPicture"]["ops"].toArray().isEmpty() &&
               Caption(s, "shiwenLabel3").isEmpty() && Caption(s, "LabSJ(4)").isEmpty() &&
               Caption(s, "Label4").isEmpty();
    }

    testing::TempDir dir;
    QProcess board;
    QProcess monitor;
    QString device;
    QJsonObject last;
};

TEST_F(EndToEndTest, ANormalStreamFillsTheWindow) {
    startBoard({"--temperature", "25.5"});
    startMonitor();
    const QJsonObject s =
        waitFor([](const QJsonObject& s) { return Caption(s, "Label3") == " 已联机，温度正常！"; });
    EXPECT_EQ(Caption(s, "LabSJ(0)"), "KV2增强型单片机实验板");
    EXPECT_EQ(Caption(s, "LabSJ(1)"), "COM3");
    EXPECT_EQ(Caption(s, "LabSJ(2)"), "57600bps");
    EXPECT_EQ(Caption(s, "LabSJ(4)"), "28 0A C5 3E 04 00 00 9B");
    EXPECT_TRUE(Caption(s, "LabSJ(3)").startsWith("0133009B1908ED9B2111"));
    EXPECT_EQ(Caption(s, "LabSJ(5)"), "30.0000 ℃");
    EXPECT_EQ(Caption(s, "LabSJ(6)"), "18.0000 ℃");
    EXPECT_EQ(Caption(s, "shiwenLabel3"), "25.5000");
    EXPECT_EQ(std::as_const(s)["controls"]["LEDG"]["visible"].toBool(), true);
    EXPECT_EQ(std::as_const(s)["port"]["device"].toString(), device);
    const QJsonArray ops = std::as_const(s)["controls"]["ShiWenQXPicture"]["ops"].toArray();
    ASSERT_EQ(ops.size(), 2 * (81 + 61) + 3 * 300);
    EXPECT_EQ(ops[0].toArray()[3].toString(), "0x00404000");
    EXPECT_EQ(ops[2 * 142].toArray()[2].toDouble(), 300000);
    EXPECT_EQ(ops[2 * 142].toArray()[3].toString(), "0x00000080");
    EXPECT_EQ(ops[ops.size() - 1].toArray()[2].toDouble(), 255000);
    EXPECT_EQ(ops[ops.size() - 1].toArray()[3].toString(), "0x0000FFFF");
}

TEST_F(EndToEndTest, CrossingBothLimitsRaisesBothAlarmsAndBeeps) {
    startBoardScript("frames 300000 33\n");
    startMonitor();
    QJsonObject s = waitFor([](const QJsonObject& s) {
        return Caption(s, "Label3") == "  警告，高温报警！" &&
               std::as_const(s)["events"]["beeps"].toInt() >= 2;
    });
    EXPECT_EQ(std::as_const(s)["controls"]["LabSJ(5)"]["foreColor"].toString(), "0x000000C0");
    EXPECT_EQ(std::as_const(s)["state"]["HighAlarm"].toInt(), -1);
    board.kill();
    board.waitForFinished();
    monitor.kill();
    monitor.waitForFinished();

    startBoardScript("frames 300000 -5.5\n");
    startMonitor();
    s = waitFor([](const QJsonObject& s) {
        return Caption(s, "Label3") == "  警告，低温报警！" &&
               std::as_const(s)["events"]["beeps"].toInt() >= 2;
    });
    EXPECT_EQ(std::as_const(s)["controls"]["LabSJ(6)"]["foreColor"].toString(), "0x000000C0");
    EXPECT_EQ(Caption(s, "shiwenLabel3"), "-5.5000");
}

TEST_F(EndToEndTest, SilenceShowsTheLinkTimeoutAndTheStreamRefillsTheWindow) {
    startBoardScript("frames 1500 24\nsilence 7000\nframes 300000 24\n");
    startMonitor();
    waitFor([](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "24.0000"; });
    QElapsedTimer silent;
    waitFor(
        [](const QJsonObject& s) { return std::as_const(s)["state"]["IdleTicks"].toInt() >= 1; });
    silent.start();
    const QJsonObject s = waitFor([](const QJsonObject& s) {
        return Caption(s, "Label8") == "接收不到监控数据，通信中断，请检查......";
    });
    EXPECT_GE(silent.elapsed(), 2500) << "about four seconds of silence";
    EXPECT_EQ(Caption(s, "Label3"), "通信中断，系统未联机！");
    EXPECT_TRUE(Blanked(s));
    EXPECT_EQ(Caption(s, "LabSJ(0)"), "采集系统型号未知！");

    const QJsonObject back = waitFor([](const QJsonObject& s) {
        return Caption(s, "shiwenLabel3") == "24.0000" && Caption(s, "Label8").isEmpty();
    });
    EXPECT_FALSE(std::as_const(back)["controls"]["ShiWenQXPicture"]["ops"].toArray().isEmpty());
}

TEST_F(EndToEndTest, BytesWithoutTheMarkerAndBadChecksumsShowTheirFaults) {
    startBoardScript("garbage 100000000\n");
    startMonitor();
    QJsonObject s = waitFor([](const QJsonObject& s) {
        return Caption(s, "Label8") == "接收数据流出错，无法正常通信，请检查......";
    });
    EXPECT_EQ(Caption(s, "Label3"), "通信出错，系统未联机！");
    EXPECT_TRUE(Blanked(s));
    board.kill();
    board.waitForFinished();
    monitor.kill();
    monitor.waitForFinished();

    startBoardScript("bad 3000000 25\n");
    startMonitor();
    s = waitFor([](const QJsonObject& s) {
        return Caption(s, "Label8") == "监控实时数据出错，无法正常通信，请检查......";
    });
    EXPECT_EQ(Caption(s, "Label3"), "通信出错，系统未联机！");
    EXPECT_TRUE(Blanked(s));
}

TEST_F(EndToEndTest, TheBoardsEndClosingLeavesThePortClosedAndTheMonitorIdle) {
    startBoardScript("frames 2000 25\nclose\n");
    startMonitor();
    waitFor([](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.0000"; });
    ASSERT_TRUE(board.waitForFinished(20000));
    QJsonObject s = waitFor([](const QJsonObject& s) {
        return !std::as_const(s)["port"]["open"].toBool() &&
               Caption(s, "Label3") == "通信中断，系统未联机！";
    });
    const int ticks = std::as_const(s)["state"]["IdleTicks"].toInt();
    const double cpuBefore = testing::ProcessCpuSeconds(monitor.processId());
    QElapsedTimer clock;
    clock.start();
    s = waitFor([&](const QJsonObject& s) {
        return std::as_const(s)["state"]["IdleTicks"].toInt() >= ticks + 6;
    });
    const double cpu = testing::ProcessCpuSeconds(monitor.processId()) - cpuBefore;
    EXPECT_LT(cpu, 0.25 * double(clock.elapsed()) / 1000.0)
        << "no error loop: " << cpu << " s of CPU in " << clock.elapsed() << " ms";
    EXPECT_EQ(monitor.state(), QProcess::Running);
    EXPECT_TRUE(Blanked(s));
}

TEST_F(EndToEndTest, APortHeldByAnotherProgramShowsTheBoxAndTheWindowWorksOn) {
    startBoard({"--temperature", "25"});
    startMonitor();
    waitFor([](const QJsonObject& s) { return std::as_const(s)["port"]["open"].toBool(); });

    // A second monitor in another folder, on the same device.
    testing::TempDir other;
    testing::WriteBytes(other.path() / "ComRs", " 3 \r\n");
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("THERMAVIK_COM3", device);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(other.path().string()));
    const QString secondState = QString::fromStdString((other.path() / "state.json").string());
    second.start(THERMAVIK_MONITOR, {"--state-file", secondState, "--dismiss-boxes-after", "100"});
    ASSERT_TRUE(second.waitForStarted(5000));
    QJsonObject s;
    testing::Eventually([&] {
        s = testing::ReadState(other.path() / "state.json");
        return std::as_const(s)["state"]["IdleTicks"].toInt() >= 2;
    });
    EXPECT_EQ(std::as_const(s)["events"]["messageBoxes"].toInt(), 1);
    EXPECT_FALSE(std::as_const(s)["port"]["open"].toBool());
    EXPECT_EQ(Caption(s, "Label3"), "通信中断，系统未联机！");
    EXPECT_EQ(Caption(s, "LabSJ(1)"), "COM3");
    second.kill();
    second.waitForFinished();
    EXPECT_TRUE(state()["port"]["open"].toBool()) << "the first keeps its port";
}

TEST_F(EndToEndTest, TheStateFileFollowsAtItsOwnPaceAndOnlyItRemainsAtTheEnd) {
    startBoard({"--temperature", "25", "--noise", "1"});
    startMonitor(3, {"--state-every", "200"});
    waitFor([](const QJsonObject& s) { return Caption(s, "Label3") == " 已联机，温度正常！"; });
    const QJsonArray trend = std::as_const(last)["state"]["HistY"].toArray();
    waitFor([&](const QJsonObject& s) { return std::as_const(s)["state"]["HistY"] != trend; });
    monitor.terminate(); // a clean end
    ASSERT_TRUE(monitor.waitForFinished(5000));
    EXPECT_EQ(monitor.exitCode(), 0);
    EXPECT_FALSE(state().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "state.json.spare"));
}

// thermavik.ini beside ComRs gives what the command line does not, and the log beside them
// keeps what stderr was told, the settings file's bad line among it.
TEST_F(EndToEndTest, TheSettingsFileGivesTheLimitsUnderTheCommandLineAndTheLogKeepsStderr) {
    testing::WriteBytes(dir.path() / "thermavik.ini", "upper = 25.5\nlower = 5\ncolour = red\n");
    startBoard({"--temperature", "26"});
    startMonitor(3, {"--lower", "10"});
    const QJsonObject s = waitFor(
        [](const QJsonObject& s) { return std::as_const(s)["state"]["HighAlarm"].toInt() == -1; });
    EXPECT_EQ(Caption(s, "LabSJ(5)"), "25.5000 ℃");
    EXPECT_EQ(Caption(s, "LabSJ(6)"), "10.0000 ℃");
    const std::string log = testing::ReadBytes(dir.path() / "thermavik.log");
    EXPECT_NE(log.find(" thermavik: thermavik.ini: line 3: unknown key \"colour\"\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(testing::ReadBytes(dir.path() / "thermavik.ini"),
              "upper = 25.5\nlower = 5\ncolour = red\n")
        << "a start leaves the file as it is";
}

} // namespace
} // namespace thermavik::e2e
