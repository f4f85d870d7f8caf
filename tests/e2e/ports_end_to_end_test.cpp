// The real program with adapters that are pseudo-terminals behind links, as /dev/serial/by-id
// gives them: ports.conf, --list-ports, the reasons on stderr, a held device under a second
// name, a permission-denied open and --reconnect. Every wait has a deadline.

#include "e2e/ports_fixture.h"
#include "support/other_user.h"
#include "support/process_cpu.h"

#include <QElapsedTimer>
#include <utility>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

TEST(PortsEndToEnd, AnAdapterMappedInPortsConfOpensWithoutVariables) {
    Board board({"--temperature", "25.5"});
    Monitor monitor;
    const std::string link = LinkTo(monitor.dir.path(), board.device);
    WriteBytes(monitor.configFile(), "# adapters\nCOM3 = " + link + "\n");
    monitor.start();
    const QJsonObject s = monitor.waitFor(
        [](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.5000"; });
    EXPECT_EQ(s["port"]["device"].toString().toStdString(), link);
    EXPECT_EQ(std::as_const(s)["events"]["messageBoxes"].toInt(), 0);
}

TEST(PortsEndToEnd, ABadLineIsSaidWithItsFileAndLineAndTheRestCounts) {
    Board board({"--temperature", "25"});
    Monitor monitor;
    const std::string link = LinkTo(monitor.dir.path(), board.device);
    WriteBytes(monitor.configFile(), "COM3 = " + link + "\nreconnect: sometimes\n");
    monitor.start();
    monitor.waitForLine("thermavik: " + monitor.configFile().string() +
                        " line 2: no \"=\"; a line reads \"COMn = DEVICE\" or \"reconnect = "
                        "yes\"; the line is ignored\n");
    monitor.waitFor([](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.0000"; });
}

TEST(PortsEndToEnd, AnUnreadableSettingsFileIsSaidAndTheMonitorStartsAsWithoutIt) {
    Monitor monitor;
    fs::create_directories(monitor.configFile()); // a folder where the file should be
    monitor.env.insert("THERMAVIK_COM3", "/dev/thermavik-none");
    monitor.start();
    monitor.waitForLine("thermavik: cannot read " + monitor.configFile().string() +
                        ": not a regular file; the monitor goes on without it\n");
    monitor.waitForLine("thermavik: cannot open COM3 (/dev/thermavik-none): no such device\n");
    const QJsonObject s =
        monitor.waitFor([](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= 2; });
    EXPECT_EQ(s["events"]["messageBoxes"].toInt(), 1);
    EXPECT_FALSE(PortOpen(s));
}

TEST(PortsEndToEnd, ListPortsNeedsNoDisplay) {
    testing::PseudoTerminal adapter;
    testing::RemoveLeftLockFile(adapter.device());
    Monitor monitor;
    const std::string link = LinkTo(monitor.dir.path(), adapter.device());
    WriteBytes(monitor.configFile(), "COM3 = " + link + "\n");
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        monitor.env.remove(variable);
    }
    monitor.process.setProcessEnvironment(monitor.env);
    monitor.process.start(THERMAVIK_MONITOR, {"--list-ports"});
    ASSERT_TRUE(monitor.process.waitForFinished(10000));
    EXPECT_EQ(monitor.process.exitCode(), 0)
        << monitor.process.readAllStandardError().toStdString();
    const std::string out = monitor.process.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find("\nCOM3 = " + link + "  (set in ports.conf, present)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\nCOM16 = /dev/ttyS15  (the default, "), std::string::npos) << out;
    EXPECT_EQ(out.find("COM17"), std::string::npos) << "the list's rows only";
}

TEST(PortsEndToEnd, ListPortsSaysWhichGroupMayOpenAPresentDevice) {
    testing::PseudoTerminal adapter;
    testing::RemoveLeftLockFile(adapter.device());
    Monitor monitor;
    monitor.env.insert("THERMAVIK_COM3", Q(adapter.device()));
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr) {
        GTEST_SKIP() << "this system has no group dialout";
    }
    if (::geteuid() == 0) {
        // Root opens every device: the listing runs as nobody.
        const auto nobody = testing::Nobody();
        if (!nobody) {
            GTEST_SKIP() << "this system has no user nobody";
        }
        ASSERT_EQ(::chown(adapter.device().c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(::chmod(adapter.device().c_str(), 0660), 0);
        fs::permissions(monitor.dir.path(), fs::perms::all);
        fs::permissions(monitor.dir.path() / "config", fs::perms::all);
        // The build may lie where nobody cannot go: it runs a copy in the test's own folder.
        const fs::path copy = testing::CopyProgram(THERMAVIK_MONITOR, monitor.dir.path());
        monitor.program = Q(copy.string());
        const std::string cannot = testing::WhatUserCannotDo(
            *nobody,
            {{monitor.dir.path(), X_OK}, {monitor.dir.path() / "config", X_OK}, {copy, X_OK}});
        if (!cannot.empty()) {
            GTEST_SKIP() << cannot; // the test's folder lies in TMPDIR, else /tmp
        }
        monitor.process.setChildProcessModifier([user = *nobody] {
            if (!user.become()) {
                ::_exit(97);
            }
        });
    } else if (::chown(adapter.device().c_str(), ::geteuid(), dialout->gr_gid) != 0 ||
               ::chmod(adapter.device().c_str(), 0060) != 0) {
        GTEST_SKIP() << "cannot give the pseudo-terminal to the group dialout as this user";
    }
    monitor.process.setProcessEnvironment(monitor.env);
    monitor.process.start(monitor.program, {"--list-ports"});
    ASSERT_TRUE(monitor.process.waitForFinished(10000));
    if (monitor.process.exitCode() == 97) {
        GTEST_SKIP() << "cannot switch to the user nobody here";
    }
    EXPECT_EQ(monitor.process.exitCode(), 0)
        << monitor.process.readAllStandardError().toStdString();
    const std::string out = monitor.process.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find("\nCOM3 = " + adapter.device() +
                       "  (set by THERMAVIK_COM3, present, not readable by you: add yourself to "
                       "the group dialout)\n"),
              std::string::npos)
        << out;
}

TEST(PortsEndToEnd, ADeviceHeldUnderOneNameIsHeldUnderAnother) {
    Board board({"--temperature", "25"});
    Monitor first;
    first.env.insert("THERMAVIK_COM3", Q(board.device));
    first.start();
    first.waitFor(PortOpen);

    Monitor second;
    const std::string link = LinkTo(second.dir.path(), board.device);
    second.env.insert("THERMAVIK_COM3", Q(link));
    second.start();
    second.waitForLine("thermavik: cannot open COM3 (" + link + "): held by process " +
                       std::to_string(first.process.processId()) + " (thermavik)\n");
    const QJsonObject s =
        second.waitFor([](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= 2; });
    EXPECT_EQ(s["events"]["messageBoxes"].toInt(), 1);
    EXPECT_FALSE(PortOpen(s));
    EXPECT_EQ(Caption(s, "Label3"), "通信中断，系统未联机！");
    EXPECT_TRUE(PortOpen(first.state())) << "the first keeps its port";
}

TEST(PortsEndToEnd, APermissionDeniedOpenSaysWhyAndWhatToDo) {
    Board board({"--temperature", "25"});
    Monitor monitor;
    monitor.env.insert("THERMAVIK_COM3", Q(board.device));
    std::string reason = "Permission denied";
    if (::geteuid() == 0) {
        // Root reads every device: the monitor runs as nobody, on a device of the dialout group.
        const auto nobody = testing::Nobody();
        const group* dialout = ::getgrnam("dialout");
        if (!nobody || dialout == nullptr) {
            GTEST_SKIP() << "this system has no user nobody or no group dialout";
        }
        ASSERT_EQ(::chown(board.device.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(::chmod(board.device.c_str(), 0660), 0);
        fs::permissions(monitor.dir.path(), fs::perms::all);
        fs::permissions(monitor.dir.path() / "config", fs::perms::all);
        // The build may lie where nobody cannot go: it runs a copy in the test's own folder.
        const fs::path copy = testing::CopyProgram(THERMAVIK_MONITOR, monitor.dir.path());
        monitor.program = Q(copy.string());
        const std::string cannot =
            testing::WhatUserCannotDo(*nobody, {{monitor.dir.path(), W_OK | X_OK},
                                                {monitor.dir.path() / "config", W_OK | X_OK},
                                                {copy, X_OK}});
        if (!cannot.empty()) {
            GTEST_SKIP() << cannot; // the test's folder lies in TMPDIR, else /tmp
        }
        monitor.process.setChildProcessModifier([user = *nobody] {
            if (!user.become()) {
                ::_exit(97);
            }
        });
        reason += "; add your user to the \"dialout\" group and log in again";
    } else {
        ASSERT_EQ(::chmod(board.device.c_str(), 0), 0); // no one but root may open it
    }
    monitor.start();
    if (monitor.process.waitForFinished(300) && monitor.process.exitCode() == 97) {
        GTEST_SKIP() << "cannot switch to the user nobody here";
    }
    monitor.waitForLine("thermavik: cannot open COM3 (" + board.device + "): " + reason + "\n");
    const QJsonObject s =
        monitor.waitFor([](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= 2; });
    EXPECT_EQ(s["events"]["messageBoxes"].toInt(), 1);
    EXPECT_FALSE(PortOpen(s));
}

TEST(PortsEndToEnd, WithReconnectTheSameDeviceComingBackIsOpenedAgain) {
    Monitor monitor;
    auto board =
        std::make_unique<Board>(QStringList{"--script", [&] {
                                                const fs::path script =
                                                    monitor.dir.path() / "script.txt";
                                                WriteBytes(script, "frames 1000 25\nclose\n");
                                                return Q(script.string());
                                            }()});
    const std::string link = LinkTo(monitor.dir.path(), board->device);
    WriteBytes(monitor.configFile(), "COM3 = " + link + "\nreconnect = yes\n");
    monitor.start();
    monitor.waitFor([](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.0000"; });

    // An unplugged adapter takes its stable name along. Gone first here, so that the number
    // of the pseudo-terminal, free again, given to another program's, is never taken for it.
    fs::remove(link);
    ASSERT_TRUE(board->process.waitForFinished(20000)); // the board's end closes its device
    monitor.waitForLine("thermavik: COM3 (" + link + ") went away\n");
    monitor.waitForLine("thermavik: waiting for COM3 (" + link + ") to come back\n");
    QJsonObject s = monitor.waitFor([](const QJsonObject& s) {
        return !PortOpen(s) && Caption(s, "Label3") == "通信中断，系统未联机！";
    });
    // Waiting costs nothing: the device is looked for once a tick.
    const int ticks = std::as_const(s)["state"]["IdleTicks"].toInt();
    const double cpuBefore = testing::ProcessCpuSeconds(monitor.process.processId());
    QElapsedTimer clock;
    clock.start();
    s = monitor.waitFor(
        [&](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= ticks + 6; });
    const double cpu = testing::ProcessCpuSeconds(monitor.process.processId()) - cpuBefore;
    EXPECT_LT(cpu, 0.25 * double(clock.elapsed()) / 1000.0)
        << "no busy loop: " << cpu << " s of CPU in " << clock.elapsed() << " ms";
    EXPECT_FALSE(PortOpen(s));

    // The same device coming back: its stable name leads to a new pseudo-terminal.
    board = std::make_unique<Board>(QStringList{"--temperature", "26"});
    LinkTo(monitor.dir.path(), board->device);
    monitor.waitForLine("thermavik: COM3 (" + link + ") is back; the port is open again\n");
    s = monitor.waitFor([](const QJsonObject& s) {
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "26.0000";
    });
    EXPECT_EQ(std::as_const(s)["events"]["messageBoxes"].toInt(), 0);
}

} // namespace
} // namespace thermavik::e2e
