#pragma once

// The monitor without a window and the board simulator as real processes, for the tests of
// what goes beyond the window. Every wait has a deadline; none is a fixed sleep.

#include "support/mqtt_broker.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <fstream>
#include <sstream>

namespace thermavik::e2e {

using testing::ReadBytes;

// A process: the board simulator or the monitor.
struct Process {
    QProcess p;
    std::filesystem::path errors; // the monitor's stderr goes to this file
    std::string said() const { return errors.empty() ? std::string() : ReadBytes(errors); }
    ~Process() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

inline bool Eventually(const std::function<bool()>& holds, int deadlineMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < deadlineMs) {
        if (holds()) {
            return true;
        }
        QThread::msleep(25);
    }
    return holds();
}

class HeadlessTest : public ::testing::Test {
protected:
    // Starts a simulator on a new pseudo-terminal; returns its device.
    QString startBoard(Process& board, const QStringList& args) {
        board.p.setProgram(THERMAVIK_BOARD);
        board.p.setArguments(args + QStringList{"--quiet"});
        board.p.start();
        EXPECT_TRUE(board.p.waitForStarted(5000));
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        while (!line.endsWith('\n') && clock.elapsed() < 5000) {
            board.p.waitForReadyRead(100);
            line += board.p.readAllStandardOutput();
        }
        EXPECT_TRUE(line.startsWith("device: ")) << line.toStdString();
        return QString::fromUtf8(line.mid(8).trimmed());
    }
    QString script(const std::string& name, const std::string& steps) {
        const auto path = dir.path() / name;
        std::ofstream(path) << steps;
        return QString::fromStdString(path.string());
    }

    // The monitor without a window and with no display to find: no DISPLAY, no
    // QT_QPA_PLATFORM. It opens COMn with THERMAVIK_COMn naming the device.
    void startMonitor(Process& monitor, const QString& device, int com, const QStringList& args,
                      const std::filesystem::path& folder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(v);
        }
        env.insert(QString("THERMAVIK_COM%1").arg(com), device);
        monitor.p.setProcessEnvironment(env);
        if (monitor.errors.empty()) {
            monitor.errors = dir.path() / ("stderr-" + std::to_string(++monitors_) + ".txt");
        }
        monitor.p.setStandardErrorFile(QString::fromStdString(monitor.errors.string()),
                                       QIODevice::Append);
        monitor.p.setWorkingDirectory(QString::fromStdString(folder.string()));
        monitor.p.setProgram(THERMAVIK_MONITOR);
        monitor.p.setArguments(QStringList{"--headless", "--com", QString::number(com)} + args);
        monitor.p.start();
        ASSERT_TRUE(monitor.p.waitForStarted(5000));
    }

    std::string path(const char* name) const { return (dir.path() / name).string(); }

    testing::TempDir dir;

private:
    int monitors_ = 0;
};

} // namespace thermavik::e2e
