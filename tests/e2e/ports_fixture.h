#pragma once

// The real program with adapters that are pseudo-terminals behind links, as /dev/serial/by-id
// gives them: one run of the monitor in a folder of its own, the board simulator, the
// system's lock files. Every wait has a deadline.

#include "support/monitor_fixture.h"
#include "support/polling.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace thermavik::e2e {

using testing::Caption;
using testing::PortOpen;
using testing::TempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

inline QString Q(const std::string& text) {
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
        testing::RemoveLeftLockFile(device);
    }
    ~Board() {
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    std::string device;
};

// A stable name of the test's own for a device, as a by-id link is.
inline std::string LinkTo(const fs::path& folder, const std::string& device) {
    const fs::path link = folder / "usb-Tovanta_Board_A1-if00-port0";
    const fs::path fresh = folder / "link.new";
    fs::create_symlink(device, fresh);
    fs::rename(fresh, link); // re-points an existing link in one step
    return link.string();
}

// What --list-ports prints with the monitor's environment.
inline std::string ListedPorts(Monitor& monitor) {
    QProcess list;
    list.setProcessEnvironment(monitor.env);
    list.start(THERMAVIK_MONITOR, {"--list-ports"});
    EXPECT_TRUE(list.waitForFinished(10000));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    return list.readAllStandardOutput().toStdString();
}

} // namespace thermavik::e2e
