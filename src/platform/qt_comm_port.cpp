#include "platform/qt_comm_port.h"

#include "core/diagnostics.h"
#include "os/port_device.h"
#include "os/port_diagnosis.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#ifndef _WIN32
#include <termios.h>
#endif

namespace thermavik::platform {

QtCommPort::QtCommPort(DeviceFor deviceFor) : deviceFor_(std::move(deviceFor)) {
    QObject::connect(&port_, &QSerialPort::readyRead, this, [this] { onReadyRead(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, this,
                     [this](QSerialPort::SerialPortError e) { onError(e); });
}

QtCommPort::~QtCommPort() {
    port_.disconnect();
    port_.close();
}

std::string QtCommPort::resolve(int number) const {
    const std::optional<std::string> device = deviceFor_(number);
    if (!device) {
        throw serial::CommError("cannot open COM" + std::to_string(number) + ": no such port");
    }
    return *device;
}

std::string QtCommPort::portText() const {
    return "COM" + std::to_string(commPort_) + " (" + device_ + ")";
}

void QtCommPort::setCommPort(int number) {
    if (port_.isOpen()) {
        throw serial::CommError("cannot set COM" + std::to_string(number) + ": " + portText() +
                                " is open");
    }
    device_ = resolve(number);
    commPort_ = number;
}

void QtCommPort::setSettings(const std::string& settings) {
    line_ = serial::ParseLineSettings(settings);
    settings_ = settings;
    if (port_.isOpen()) {
        applyLineSettings();
        wakeAtThreshold();
    }
}

void QtCommPort::applyLineSettings() {
    const auto parity = [this] {
        switch (line_.parity) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        case 'M':
            return QSerialPort::MarkParity;
        case 'S':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
        }
    }();
    const bool ok =
        port_.setBaudRate(line_.baud) &&
        port_.setDataBits(static_cast<QSerialPort::DataBits>(line_.dataBits)) &&
        port_.setParity(parity) &&
        port_.setStopBits(line_.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
        port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        throw serial::CommError("cannot open " + portText() + ": it refused the settings " +
                                settings_);
    }
}

void QtCommPort::setPortOpen(bool open) {
    if (!open) {
        port_.close();
        return;
    }
    if (port_.isOpen()) {
        return;
    }
    if (device_.empty()) {
        device_ = resolve(commPort_);
    }
    checkQueued_ = false;
    vmin_ = -1;
    ++openings_;
    // The device itself, not the name it was given: a second name (a by-id link) of a device
    // another program holds must find it held, and the lock file is named after the node.
    node_ = os::DeviceNode(device_);
    port_.setPortName(QString::fromStdString(node_));
    if (!port_.open(QIODevice::ReadOnly)) {
        const auto fault = [this] {
            switch (port_.error()) {
            case QSerialPort::DeviceNotFoundError:
            case QSerialPort::ResourceError: // a node with no hardware behind it
                return os::OpenFault::NotFound;
            case QSerialPort::PermissionError:
                return os::OpenFault::Refused;
            default:
                return os::OpenFault::Other;
            }
        }();
        const std::string reason = os::OpenFailureReason(
            node_, fault, port_.errorString().toStdString(), os::LockFolders());
        port_.clearError();
        throw serial::CommError("cannot open " + portText() + ": " + reason);
    }
    try {
        applyLineSettings();
    } catch (...) {
        port_.close();
        throw;
    }
    wakeAtThreshold();
}

void QtCommPort::wakeAtThreshold() {
#ifndef _WIN32
    // The terminal driver reports the port readable only once the rest of a chunk waits, so
    // the event loop wakes once a chunk rather than for every few bytes the line delivers.
    // What Qt has read ahead already counts, or a chunk would wait for half the next one.
    // Reads stay non-blocking and take whatever waits.
    if (!port_.isOpen()) {
        return;
    }
    const int wanted = std::clamp(rThreshold_ - int(port_.bytesAvailable()), 1, 255);
    termios tio{};
    const int fd = int(port_.handle());
    if (wanted != vmin_ && fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
        tio.c_cc[VMIN] = cc_t(wanted);
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &tio) == 0) {
            vmin_ = wanted;
        }
    }
#endif
}

void QtCommPort::setInBufferCount(int count) {
    if (count == 0 && port_.isOpen()) {
        port_.clear(QSerialPort::Input); // Qt's buffer and the driver's
        wakeAtThreshold();
    }
}

void QtCommPort::takeInput(std::vector<std::uint8_t>& into) {
    into.clear();
    if (!port_.isOpen()) {
        return;
    }
    qint64 n = port_.bytesAvailable();
    if (inputLen_ > 0 && n > inputLen_) {
        n = inputLen_;
    }
    if (n <= 0) {
        return;
    }
    into.resize(std::size_t(n));
    const qint64 got = port_.read(reinterpret_cast<char*>(into.data()), qint64(into.size()));
    into.resize(std::size_t(std::max<qint64>(got, 0)));
}

void QtCommPort::onReadyRead() {
    reraiseQueued_ = false;
    if (raising_ || rThreshold_ <= 0 || !port_.isOpen() || port_.bytesAvailable() < rThreshold_) {
        wakeAtThreshold();
        return;
    }
    raising_ = true;
    event_ = serial::kCommEventReceive;
    if (OnComm) {
        OnComm();
    }
    raising_ = false;
    wakeAtThreshold();
    // A backlog is handed over one chunk per pass of the event loop, so the timers still run.
    if (port_.isOpen() && port_.bytesAvailable() >= rThreshold_ && !reraiseQueued_) {
        reraiseQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { onReadyRead(); }, Qt::QueuedConnection);
    }
}

void QtCommPort::onError(QSerialPort::SerialPortError error) {
    // A read that failed: the device went away, or another program on the same device took
    // the bytes between the ready-read notification and the read. Which one is decided
    // outside the signal that reported it.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && !checkQueued_) {
        checkQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this, opening = openings_] {
                if (opening == openings_) { // not a port opened again since
                    checkQueued_ = false;
                    checkDevice();
                }
            },
            Qt::QueuedConnection);
    }
}

void QtCommPort::checkDevice() {
    if (!port_.isOpen()) {
        return;
    }
#ifdef _WIN32
    const bool gone = true;
#else
    const bool gone = os::DeviceGone(port_.handle(), node_);
#endif
    port_.clearError();
    if (gone) {
        // Closed, or the notifier of a hung-up device would keep firing.
        port_.close();
        core::Report(portText() + " went away");
        if (OnDeviceGone) {
            OnDeviceGone();
        }
        return;
    }
    // Still there with nothing to read: Qt stopped reading after the empty read, and a
    // change of the buffer size is what starts it again.
    port_.setReadBufferSize(port_.readBufferSize());
    wakeAtThreshold();
    if (port_.bytesAvailable() >= rThreshold_ && rThreshold_ > 0) {
        onReadyRead();
    }
}

} // namespace thermavik::platform
