#pragma once

// thermavik.exe under Wine and the (Linux) board simulator that feeds its COM3, for the tests
// that run the program: it reads its settings from a folder of its own and writes its state
// file there, which the test reads.

#include "support/files.h"
#include "support/polling.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"
#include "support/wine_prefix.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <functional>
#include <string>

namespace thermavik::testing {

inline const QString kMonitor = THERMAVIK_WINDOWS_BUILD "/thermavik.exe";
constexpr int kDeadlineMs = 60000;

inline int Event(const QJsonObject& s, const char* name) {
    return s["events"][name].toInt();
}

// What a failed wait shows of the last state: the port, the events, the supervision's count
// and the status lines.
inline std::string Summary(const QJsonObject& s) {
    QJsonObject shown{
        {"port", s["port"]}, {"events", s["events"]}, {"IdleTicks", s["state"]["IdleTicks"]}};
    for (const char* control : {"Label3", "Label8", "shiwenLabel3"}) {
        shown[control] = Caption(s, control);
    }
    return QJsonDocument(shown).toJson(QJsonDocument::Compact).toStdString();
}

// The simulator on a new pseudo-terminal, which Wine's programs open as COM3.
class Board {
public:
    Board(const WinePrefix& wine, const QStringList& args) {
        process.start(THERMAVIK_BOARD, args + QStringList{"--quiet"});
        EXPECT_TRUE(process.waitForStarted(5000));
        const QByteArray line = FirstLine(process);
        EXPECT_TRUE(line.startsWith("device: ")) << line.toStdString();
        GiveComPortToWine(wine.path(), 3, line.mid(8).toStdString());
    }
    ~Board() {
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
};

// thermavik.exe in the prefix, with a folder of its own for ComRs and the state file.
class WineMonitor {
public:
    explicit WineMonitor(const WinePrefix& wine) : wine_(wine) {}
    ~WineMonitor() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    std::filesystem::path file(const char* name) const { return dir_.path() / name; }
    void start(const QStringList& extra = {}) {
        const QStringList args{"--settings-dir", WinePrefix::windowsPath(dir_.path()),
                               "--state-file", WinePrefix::windowsPath(file("state.json"))};
        ASSERT_TRUE(wine_.start(process, kMonitor, args + extra));
        sinceStart.start();
    }
    QJsonObject state() const { return ReadState(file("state.json")); }
    // Polls the state file until `holds` is true of it; the last state read.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& holds,
                        int deadlineMs = kDeadlineMs) {
        QJsonObject s;
        if (Eventually(
                [&] {
                    takeErrors();
                    return !(s = state()).isEmpty() && holds(s);
                },
                deadlineMs)) {
            return s;
        }
        ADD_FAILURE() << "deadline passed; last state: " << Summary(s) << "\nstderr: " << errors;
        return s;
    }
    // Waits until stderr holds `line`.
    void waitForLine(const std::string& line) {
        const bool said = Eventually([&] {
            takeErrors();
            return errors.find(line) != std::string::npos;
        });
        EXPECT_TRUE(said) << "no line \"" << line << "\" on stderr, only:\n" << errors;
    }
    // Waits for the end of the program; whether it ended by itself before the deadline.
    bool waitForEnd() {
        const bool ended = process.waitForFinished(kDeadlineMs);
        takeErrors();
        return ended;
    }
    // What the program has written on stderr since the last look, its lines ended by "\n"
    // alone (the C runtime of Windows writes "\r\n").
    void takeErrors() {
        process.setReadChannel(QProcess::StandardError);
        process.waitForReadyRead(10);
        errors += process.readAllStandardError().replace("\r\n", "\n").toStdString();
    }

    QProcess process;
    QElapsedTimer sinceStart;
    std::string errors;

private:
    const WinePrefix& wine_;
    TempDir dir_;
};

} // namespace thermavik::testing
