/*
 * Runs the port on Qt's event loop: timer timeouts lead to drains, and posted calls wait for a
 * later turn, even from the same thread.
 */
#include "platform/port/qt_comm_port.h"

#include "platform/port/comm_driver.h"

#include <QMetaObject>

namespace thermavik::platform {

QtPortLoop::QtPortLoop() {
    timer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] {
        if (onDrainTimer) {
            onDrainTimer();
        }
    });
}

void QtPortLoop::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

// QtPortLoop comes before SerialPort among the bases, so *this is already a built loop here.
QtCommPort::QtCommPort(DeviceFor deviceFor, std::vector<std::filesystem::path> lockFolders)
    : SerialPort(std::move(deviceFor), MakeCommDriver, *this) {
    driver().setLockFolders(std::move(lockFolders));
    onDrainTimer = [this] { drain(); };
}

} // namespace thermavik::platform
