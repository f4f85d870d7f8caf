#pragma once

// The monitor without a window and the board simulator as real processes, for the tests of
// what goes beyond the window. Every wait for something has a deadline; the only fixed waits
// are a stretch of time that is itself the test (a minute of a fleet, half a second of frames
// that must not be said again).

#include "outputs/mqtt_messages.h"
#include "support/mqtt_broker.h"
#include "support/polling.h"
#include "support/process_cpu.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace thermavik::e2e {

using testing::Eventually;

using testing::ReadBytes;

// Under the prefix "thermavik", the availability that the monitor says for the board.
inline std::string AvailabilityOf(const std::string& board, const QProcess& monitor) {
    return outputs::AvailabilityTopic(
        "thermavik", board,
        outputs::MonitorId(QSysInfo::machineHostName().toStdString(), long(monitor.processId())));
}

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

// While it lives, the process is stopped, as by Ctrl+Z, and sends nothing; then it goes on.
class Held {
public:
    explicit Held(const QProcess& p) : pid_(pid_t(p.processId())) {
        ::kill(pid_, SIGSTOP);
        EXPECT_TRUE(Eventually([this] { return testing::ProcessState(pid_) == 'T'; }))
            << "process " << pid_ << " did not stop";
    }
    ~Held() { ::kill(pid_, SIGCONT); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    pid_t pid_;
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The value of a key of a flat JSON object as its text: a string without its quotes, a number
// or a literal as it stands; empty when the key is missing.
inline std::string Field(const std::string& json, const std::string& key) {
    const std::string name = "\"" + key + "\":";
    auto at = json.find(name);
    if (at == std::string::npos) {
        return {};
    }
    at += name.size();
    if (json[at] == '"') {
        return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    }
    return json.substr(at, json.find_first_of(",}", at) - at);
}

// Milliseconds since the epoch of "2026-12-22T10:15:30.125Z".
inline long long UtcMs(const std::string& text) {
    std::tm t{};
    int ms = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &ms) != 7) {
        return 0;
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return static_cast<long long>(::timegm(&t)) * 1000 + ms;
}

// The cells of a CSV row without quotes in it (the record's rows of readings).
inline std::vector<std::string> Cells(std::string row) {
    if (!row.empty() && row.back() == '\r') {
        row.pop_back();
    }
    std::vector<std::string> cells;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, ',');) {
        cells.push_back(cell);
    }
    return cells;
}

inline int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class HeadlessTest : public ::testing::Test {
protected:
    // Starts a simulator on a new pseudo-terminal; returns its device.
    QString startBoard(Process& board, const QStringList& args) {
        board.p.setProgram(THERMAVIK_BOARD);
        board.p.setArguments(args + QStringList{"--quiet"});
        board.p.start();
        EXPECT_TRUE(board.p.waitForStarted(5000));
        const QByteArray line = testing::FirstLine(board.p);
        EXPECT_TRUE(line.startsWith("device: ")) << line.toStdString();
        testing::RemoveLeftLockFile(line.mid(8).toStdString());
        return QString::fromUtf8(line.mid(8));
    }
    QString script(const std::string& name, const std::string& steps) {
        const auto path = dir.path() / name;
        std::ofstream(path) << steps;
        return QString::fromStdString(path.string());
    }

    // The monitor without a window and with no display to find: no DISPLAY, no
    // QT_QPA_PLATFORM. It opens COMn with THERMAVIK_COMn naming the device.
    void startMonitor(Process& monitor, const QString& device, int com, const QStringList& args,
                      const std::filesystem::path& folder,
                      const std::map<QString, QString>& variables = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(v);
        }
        env.insert(QString("THERMAVIK_COM%1").arg(com), device);
        for (const auto& [name, value] : variables) {
            env.insert(name, value);
        }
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
    // Puts an empty file of the name beside the scripts: a step that waits "until" it ends.
    void mark(const char* name) const { std::ofstream(dir.path() / name).flush(); }

    testing::TempDir dir;

private:
    int monitors_ = 0;
};

} // namespace thermavik::e2e
