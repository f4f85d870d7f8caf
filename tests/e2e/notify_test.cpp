// The desktop's notices as the real program sends them: a private session bus
// (dbus-daemon) with a stand-in notification service that writes down every Notify call,
// the window offscreen, and the board simulator crossing a limit and falling silent.

#include "headless_fixture.h"

#include <QStringList>
#include <algorithm>

namespace thermavik::e2e {
namespace {

class NotifyTest : public HeadlessTest {
protected:
    void TearDown() override {
        for (Process* p : {&service, &bus}) {
            if (p->p.state() != QProcess::NotRunning) {
                p->p.terminate();
                p->p.waitForFinished(5000);
            }
        }
    }

    // A session bus of the test's own, with nothing on it that could be started.
    void startBus() {
        const auto config = dir.path() / "bus.conf";
        testing::WriteBytes(
            config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
                dir.path().string() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        bus.p.start(DBUS_DAEMON, {"--config-file=" + QString::fromStdString(config.string()),
                                  "--print-address", "--nofork"});
        ASSERT_TRUE(bus.p.waitForStarted(5000)) << DBUS_DAEMON;
        address = QString::fromUtf8(testing::FirstLine(bus.p));
        ASSERT_TRUE(address.startsWith("unix:")) << address.toStdString();
    }
    void startService() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        service.p.setProcessEnvironment(env);
        service.p.start(THERMAVIK_FAKE_NOTIFICATIONS, {QString::fromStdString(path("shown.txt"))});
        ASSERT_TRUE(service.p.waitForStarted(5000));
        ASSERT_EQ(testing::FirstLine(service.p), "ready");
    }
    // The monitor with its window, offscreen, on COM3, in the language of LANG.
    void startWindow(Process& monitor, const QString& device, const char* lang,
                     const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            env.remove(v);
        }
        env.insert("LANG", lang);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("THERMAVIK_COM3", device);
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        monitor.p.setProcessEnvironment(env);
        if (monitor.errors.empty()) {
            monitor.errors = dir.path() / (std::string("stderr-") + lang + ".txt");
        }
        monitor.p.setStandardErrorFile(QString::fromStdString(monitor.errors.string()));
        monitor.p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        monitor.p.start(THERMAVIK_MONITOR, QStringList{"--com", "3", "--notify"} + args);
        ASSERT_TRUE(monitor.p.waitForStarted(5000));
    }
    // The notices shown so far whose summary is in English (ASCII) or in Chinese.
    std::vector<std::string> shown(bool english) const {
        std::vector<std::string> lines;
        for (const std::string& line : Lines(ReadBytes(path("shown.txt")))) {
            const std::size_t from = line.find('\t', line.find('\t') + 1) + 1;
            const std::string summary = line.substr(from, line.find('\t', from) - from);
            const bool ascii = std::all_of(summary.begin(), summary.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            });
            if (ascii == english) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    Process bus, service;
    QString address;
};

TEST_F(NotifyTest, EachStartAndEndOfAnAlarmOrASilenceIsOneNoticeInTheUsersLanguage) {
    startBus();
    startService();
    // A high alarm for a second and a half (three blink ticks), normal again, five seconds of
    // silence (a link fault after four), frames again.
    const QString steps =
        script("cross.txt", "frames 300 25\nframes 300 31\nframes 300 25\nsilence 5000\n"
                            "frames 6000 25\n");
    Process boardEn, boardDe, english, german;
    const QString deviceEn = startBoard(boardEn, {"--script", steps});
    const QString deviceDe = startBoard(boardDe, {"--script", steps});
    // Each state is told at once, however short.
    startWindow(english, deviceEn, "en_US.UTF-8", {"--notify-after", "0"});
    startWindow(german, deviceDe, "de_DE.UTF-8", {"--notify-after", "0"});

    const std::vector<std::string> inEnglish = {
        "2\tThermavik\tHigh temperature alarm\t31.0000 ℃, at or above the upper limit of "
        "30.0000 ℃",
        "1\tThermavik\tTemperature normal again\t25.0000 ℃, between the limits of 18.0000 ℃ "
        "and 30.0000 ℃",
        "2\tThermavik\tLink broken\tNo data from the board on COM3 for 4 seconds",
        "1\tThermavik\tLink restored\tThe board's data arrives on COM3 again",
    };
    // A system language without a translation of its own has the window's, Chinese.
    const std::vector<std::string> inChinese = {
        "2\tThermavik\t高温报警\t31.0000 ℃，达到或高于上限温度 30.0000 ℃",
        "1\tThermavik\t温度恢复正常\t25.0000 ℃，在下限温度 18.0000 ℃ 与上限温度 30.0000 ℃ 之间",
        "2\tThermavik\t通信中断\tCOM3 已有 4 秒接收不到监控数据",
        "1\tThermavik\t通信恢复\tCOM3 重新收到监控数据",
    };
    ASSERT_TRUE(
        Eventually([&] { return shown(true).size() >= 4 && shown(false).size() >= 4; }, 30000))
        << ReadBytes(path("shown.txt")) << english.said() << german.said();
    for (Process* monitor : {&english, &german}) {
        monitor->p.terminate();
        ASSERT_TRUE(monitor->p.waitForFinished(10000));
    }
    EXPECT_EQ(shown(true), inEnglish);
    EXPECT_EQ(shown(false), inChinese);
    for (const Process* monitor : {&english, &german}) {
        EXPECT_EQ(monitor->said().find("notice"), std::string::npos) << monitor->said();
    }
}

TEST_F(NotifyTest, WithoutANotificationServiceThatIsSaidOnceAndTheMonitorRunsOn) {
    startBus(); // no service on it
    Process board;
    const QString device = startBoard(board, {"--temperature", "25"});
    Process withBus, withoutBus;
    const std::string line = "thermavik: no desktop notification service "
                             "(org.freedesktop.Notifications is not on the session bus); "
                             "--notify shows nothing\n";
    startWindow(withBus, device, "en_US.UTF-8", {"--quit-after", "1500"});
    ASSERT_TRUE(withBus.p.waitForFinished(10000));
    EXPECT_EQ(withBus.p.exitCode(), 0);
    EXPECT_EQ(Occurrences(withBus.said(), "notification"), 1) << withBus.said();
    EXPECT_NE(withBus.said().find(line), std::string::npos) << withBus.said();

    address = "unix:path=" + QString::fromStdString(path("no-bus"));
    withoutBus.errors = dir.path() / "stderr-no-bus.txt";
    startWindow(withoutBus, device, "en_US.UTF-8", {"--quit-after", "1500"});
    ASSERT_TRUE(withoutBus.p.waitForFinished(10000));
    EXPECT_EQ(withoutBus.p.exitCode(), 0);
    EXPECT_EQ(Occurrences(withoutBus.said(), "notification"), 1) << withoutBus.said();
    EXPECT_NE(withoutBus.said().find("thermavik: no desktop notification service (no session bus"),
              std::string::npos)
        << withoutBus.said();
    EXPECT_NE(withoutBus.said().find("); --notify shows nothing\n"), std::string::npos);
}

} // namespace
} // namespace thermavik::e2e
