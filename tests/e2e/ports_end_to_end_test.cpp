// The real program with adapters that are pseudo-terminals behind links, as /dev/serial/by-id
// gives them: ports.conf, --list-ports, the reasons on stderr, a held device under a second
// name, a permission-denied open and --reconnect. Every wait has a deadline.

#include "support/monitor_fixture.h"
#include "support/other_user.h"
#include "support/polling.h"
#include "support/process_cpu.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <fstream>
#include <sstream>
#include <utility>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

using testing::TempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// One run of the monitor in a folder of its own, with its own XDG config folder.
class Monitor {
public:
    Monitor() {
        fs::create_directories(configFile().parent_path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", Q((dir.path() / "config").string()));
        env.remove("THERMAVIK_COM3");
    }
    ~Monitor() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    fs::path configFile() const { return dir.path() / "config" / "thermavik" / "ports.conf"; }
    void start(const QStringList& extra = {}) {
        if (!fs::exists(dir.path() / "ComRs")) {
            WriteBytes(dir.path() / "ComRs", " 3 \r\n");
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(Q(dir.path().string()));
        process.start(program, QStringList{"--state-file", Q((dir.path() / "state.json").string()),
                                           "--dismiss-boxes-after", "100"} +
                                   extra);
        ASSERT_TRUE(process.waitForStarted(5000));
    }
    QJsonObject state() const { return testing::ReadState(dir.path() / "state.json"); }
    // Polls the state file until `holds` is true of it.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& holds,
                        int deadlineMs = 20000) {
        QJsonObject s;
        if (testing::Eventually([&] { return !(s = state()).isEmpty() && holds(s); }, deadlineMs)) {
            return s;
        }
        ADD_FAILURE() << "deadline passed; last state: "
                      << QJsonDocument(s).toJson(QJsonDocument::Compact).left(2000).toStdString()
                      << "\nstderr: " << errors;
        return s;
    }
    // Waits until stderr holds `line`.
    bool waitForLine(const std::string& line, int deadlineMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < deadlineMs) {
            if (errors.find(line) != std::string::npos) {
                return true;
            }
            process.waitForReadyRead(50);
            errors += process.readAllStandardError().toStdString();
        }
        ADD_FAILURE() << "no line \"" << line << "\" on stderr, only:\n" << errors;
        return false;
    }

    TempDir dir;
    QString program = THERMAVIK_MONITOR;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;
    std::string errors;
};

// The board simulator on a new pseudo-terminal.
class Board {
public:
    explicit Board(const QStringList& args) {
        process.start(THERMAVIK_BOARD, args + QStringList{"--quiet"});
        EXPECT_TRUE(process.waitForStarted(5000));
        const QByteArray line = testing::FirstLine(process);
        EXPECT_TRUE(line.startsWith("device: ")) << line.toStdString();
        device = line.mid(8).toStdString();
    }
    ~Board() {
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    std::string device;
};

using testing::Caption;
using testing::PortOpen;

// A stable name of the test's own for a device, as a by-id link is.
std::string LinkTo(const fs::path& folder, const std::string& device) {
    const fs::path link = folder / "usb-Tovanta_Board_A1-if00-port0";
    const fs::path fresh = folder / "link.new";
    fs::create_symlink(device, fresh);
    fs::rename(fresh, link); // re-points an existing link in one step
    return link.string();
}

// The system's lock file of a device: "/run/lock/LCK..pts_3". One left there for a
// pseudo-terminal of the same number that has gone is removed, when `clear` asks for it.
fs::path SystemLockFile(const std::string& device, bool clear = false) {
    std::string name = device.substr(std::string("/dev/").size());
    std::replace(name.begin(), name.end(), '/', '_');
    const fs::path lock = fs::path("/run/lock") / ("LCK.." + name);
    if (clear) {
        std::error_code ignored;
        fs::remove(lock, ignored);
    }
    return lock;
}

// What --list-ports prints with the monitor's environment.
std::string ListedPorts(Monitor& monitor) {
    QProcess list;
    list.setProcessEnvironment(monitor.env);
    list.start(THERMAVIK_MONITOR, {"--list-ports"});
    EXPECT_TRUE(list.waitForFinished(10000));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    return list.readAllStandardOutput().toStdString();
}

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
    SystemLockFile(adapter.device(), true);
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
    SystemLockFile(adapter.device(), true);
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

TEST(PortsEndToEnd, AStaleLockFileIsSaidAndThePortOpensAnyway) {
    Board board({"--temperature", "25"});
    const fs::path lock = SystemLockFile(board.device);
    if (::access(lock.parent_path().c_str(), W_OK) != 0) {
        GTEST_SKIP() << lock.parent_path() << " cannot be written by this user";
    }
    // What a monitor killed with SIGKILL, or a prank, leaves.
    WriteBytes(lock, "\x1b]0;PWNED\x07\n");
    Monitor monitor;
    monitor.env.insert("THERMAVIK_COM3", Q(board.device));
    EXPECT_NE(ListedPorts(monitor).find("\nCOM3 = " + board.device +
                                        "  (set by THERMAVIK_COM3, "
                                        "present, stale lock " +
                                        lock.string() + ")\n"),
              std::string::npos);
    monitor.start();
    monitor.waitForLine("thermavik: COM3 (" + board.device + "): stale lock " + lock.string() +
                        " (no process number in it), ignored\n");
    const QJsonObject s = monitor.waitFor(
        [](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.0000"; });
    EXPECT_EQ(s["events"]["messageBoxes"].toInt(), 0);
    const std::string pid = std::to_string(monitor.process.processId());
    EXPECT_EQ(testing::ReadBytes(lock), std::string(10 - pid.size(), ' ') + pid + "\n")
        << "replaced by the monitor's own";
    EXPECT_NE(ListedPorts(monitor).find("\nCOM3 = " + board.device +
                                        "  (set by THERMAVIK_COM3, "
                                        "present, held by " +
                                        pid + " (thermavik))\n"),
              std::string::npos);
    monitor.process.terminate();
    ASSERT_TRUE(monitor.process.waitForFinished(10000));
    EXPECT_FALSE(fs::exists(lock)) << "removed at the end";
}

// A process that holds a device's flock under a name full of terminal escapes, until it is
// ended.
class EscapingHolder {
public:
    explicit EscapingHolder(const std::string& device) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_NAME, "\x1b]0;PWNED\x07", 0, 0, 0);
            const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            for (;;) {
                ::pause();
            }
        }
        char held = 'n';
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        EXPECT_EQ(held, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~EscapingHolder() { end(); }
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    pid_t pid = -1;
};

TEST(PortsEndToEnd, WithReconnectAPortBusyAtTheStartIsTriedAgainUntilItIsFree) {
    Board board({"--temperature", "25"});
    SystemLockFile(board.device, true);
    EscapingHolder holder(board.device);
    Monitor monitor;
    monitor.env.insert("THERMAVIK_COM3", Q(board.device));
    monitor.start({"--reconnect"});
    monitor.waitForLine("thermavik: cannot open COM3 (" + board.device + "): held by process " +
                        std::to_string(holder.pid) + " (\\x1b]0;PWNED\\x07)\n");
    monitor.waitForLine("thermavik: waiting for COM3 (" + board.device + ") to be free\n");
    monitor.waitFor([](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= 3; });
    EXPECT_EQ(monitor.errors.find("\x1b"), std::string::npos) << "no escape reaches stderr";

    holder.end();
    monitor.waitForLine("thermavik: COM3 (" + board.device + ") is free; the port is open\n");
    const QJsonObject s = monitor.waitFor([](const QJsonObject& s) {
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "25.0000";
    });
    EXPECT_EQ(s["events"]["messageBoxes"].toInt(), 1) << "the start-up's box alone";
}

} // namespace
} // namespace thermavik::e2e
