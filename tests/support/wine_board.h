#pragma once

// The (Linux) board simulator on a new pseudo-terminal, which Wine's programs open as COMn.

#include "support/process_output.h"
#include "support/pseudo_terminal.h"
#include "support/wine_prefix.h"

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace thermavik::testing {

class ComBoard {
public:
    // Given to Wine as COM`com`; for 0 to no port (the test names it itself).
    ComBoard(const WinePrefix& wine, int com, const QStringList& args) {
        process.start(THERMAVIK_BOARD, args + QStringList{"--quiet"});
        EXPECT_TRUE(process.waitForStarted(5000));
        const QByteArray line = FirstLine(process);
        EXPECT_TRUE(line.startsWith("device: ")) << line.toStdString();
        device = line.mid(8).toStdString();
        if (com > 0) {
            GiveComPortToWine(wine.path(), com, device);
        }
    }
    ~ComBoard() {
        signal(SIGCONT);
        process.kill();
        process.waitForFinished(5000);
    }
    ComBoard(const ComBoard&) = delete;
    ComBoard& operator=(const ComBoard&) = delete;

    // Stopped, the simulator holds its terminal open and sends nothing: a silent line.
    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    QProcess process;
    std::string device;
};

} // namespace thermavik::testing
