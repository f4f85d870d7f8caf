#include "platform/qt_comm_port.h"

#include "os/serial_device.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#ifndef _WIN32
#include <termios.h>
#endif

namespace thermavik::platform {

std::string DeviceForPort(int number, const std::function<const char*(const char*)>& getenv) {
    if (auto device = os::SerialDeviceFor(number, getenv)) {
        return *device;
    }
    throw serial::CommError("no such port");
}

QtCommPort::QtCommPort() {
    QObject::connect(&port_, &QSerialPort::readyRead, this, [this] { onReadyRead(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, this,
                     [this](QSerialPort::SerialPortError e) { onError(e); });
}

QtCommPort::~QtCommPort() {
    port_.disconnect();
    port_.close();
}

void QtCommPort::setCommPort(int number) {
    if (port_.isOpen()) {
        throw serial::CommError("port is open");
    }
    device_ = DeviceForPort(number, [](const char* name) { return std::getenv(name); });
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
        throw serial::CommError("port refused its settings");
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
        device_ = DeviceForPort(commPort_, [](const char* name) { return std::getenv(name); });
    }
    closeQueued_ = false;
    vmin_ = -1;
    ++openings_;
    port_.setPortName(QString::fromStdString(device_));
    if (!port_.open(QIODevice::ReadOnly)) {
        throw serial::CommError(port_.errorString().toStdString());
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
    // A vanished device reports ResourceError or ReadError; with ReadError the notifier keeps
    // firing until the port is closed, so close it, outside the signal that reported it.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && !closeQueued_) {
        closeQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this, opening = openings_] {
                if (opening == openings_) { // not a port opened again since
                    port_.close();
                    port_.clearError();
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace thermavik::platform
