#pragma once

#include "support/files.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QThread>
#include <filesystem>
#include <functional>

namespace thermavik::testing {

// Asks `holds` every 25 ms until it is true or the deadline passes; its last answer.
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

// The state a monitor wrote with --state-file; empty while there is none to read.
inline QJsonObject ReadState(const std::filesystem::path& path) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(path))).object();
}

// A control's caption, and whether the port is open, in such a state.
inline QString Caption(const QJsonObject& state, const char* control) {
    return state["controls"][control]["caption"].toString();
}
inline bool PortOpen(const QJsonObject& state) {
    return state["port"]["open"].toBool();
}

} // namespace thermavik::testing
