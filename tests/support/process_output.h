#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>

namespace thermavik::testing {

// The first line a started process prints on its standard output, without its line end;
// what has come when five seconds have passed, if the line is not whole by then.
inline QByteArray FirstLine(QProcess& p) {
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.endsWith('\n') && clock.elapsed() < 5000) {
        p.waitForReadyRead(100);
        line += p.readAllStandardOutput();
    }
    return line.trimmed();
}

} // namespace thermavik::testing
