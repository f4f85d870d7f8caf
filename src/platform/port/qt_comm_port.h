#pragma once

#include "os/port_diagnosis.h"
#include "serial/serial_port.h"

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

namespace thermavik::platform {

// The port's event loop in Qt: the drain's coarse timer and calls queued on the event loop.
class QtPortLoop : public serial::PortLoop {
public:
    QtPortLoop();
    void startDrains(int ms) override { timer_.start(ms); }
    void stopDrains() override { timer_.stop(); }
    bool draining() const override { return timer_.isActive(); }
    void post(std::function<void()> call) override;

protected:
    std::function<void()> onDrainTimer;

private:
    QObject context_; // queued calls die with it
    QTimer timer_;
};

// The serial port on a real device, receive-only: the monitor's properties on the system's
// driver (the terminal device on Linux, the Win32 comm API on Windows), raising OnComm on the
// event thread once RThreshold bytes wait.
class QtCommPort : public QObject, private QtPortLoop, public serial::SerialPort {
public:
    // `lockFolders`: where the devices' lock files are looked for and written (the system's
    // usual folders unless a test gives its own).
    explicit QtCommPort(DeviceFor deviceFor,
                        std::vector<std::filesystem::path> lockFolders = os::LockFolders());
};

} // namespace thermavik::platform
