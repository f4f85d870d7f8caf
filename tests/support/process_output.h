#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>

namespace thermavik::testing {

// The first line a started process prints on its standard output, without its line end;
// what has come when the deadline has passed, if the line is not whole by then.
inline QByteArray FirstLine(QProcess& p, int deadlineMs = 5000) {
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.endsWith('\n') && clock.elapsed() < deadlineMs) {
        p.waitForReadyRead(100);
        line += p.readAllStandardOutput();
    }
    return line.trimmed();
}

} // namespace thermavik::testing
