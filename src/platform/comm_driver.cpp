// The serial port's driver on Linux: QSerialPort on the terminal device, woken once a chunk
// through the terminal driver's VMIN, with lock files and the device's hang-up told apart.

#include "platform/comm_driver.h"

#include "os/port_device.h"
#include "os/port_diagnosis.h"

#include <QMetaObject>
#include <QSerialPort>
#include <algorithm>
#include <termios.h>

namespace thermavik::platform {

namespace {

QSerialPort::Parity ToParity(char parity) {
    switch (parity) {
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
}

class QtSerialDriver : public CommDriver {
public:
    explicit QtSerialDriver(Listener listener) : listener_(std::move(listener)) {
        QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { readyRead(); });
        QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                         [this](QSerialPort::SerialPortError e) { onError(e); });
    }
    ~QtSerialDriver() override {
        port_.disconnect();
        port_.close();
    }

    void open(const std::string& device, const std::string& portText) override;
    void close() override { port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }
    bool applyLineSettings(const serial::LineSettings& line) override {
        return port_.setBaudRate(line.baud) &&
               port_.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits)) &&
               port_.setParity(ToParity(line.parity)) &&
               port_.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop
                                                    : QSerialPort::OneStop) &&
               port_.setFlowControl(QSerialPort::NoFlowControl);
    }
    std::int64_t bytesAvailable() const override { return port_.bytesAvailable(); }
    std::size_t read(std::uint8_t* into, std::size_t count) override {
        const qint64 got = port_.read(reinterpret_cast<char*>(into), qint64(count));
        return std::size_t(std::max<qint64>(got, 0));
    }
    void clearInput() override { port_.clear(QSerialPort::Input); } // Qt's buffer and the driver's
    void wakeAt(int threshold) override;

private:
    void readyRead() {
        if (listener_.readyRead) {
            listener_.readyRead();
        }
    }
    void onError(QSerialPort::SerialPortError error);
    void checkDevice();

    Listener listener_;
    QSerialPort port_;
    std::string node_; // the device itself, links resolved
    int threshold_ = 0;
    bool checkQueued_ = false;
    unsigned openings_ = 0;
    int vmin_ = -1; // what the driver was last told to wait for
};

void QtSerialDriver::open(const std::string& device, const std::string& portText) {
    checkQueued_ = false;
    vmin_ = -1;
    ++openings_;
    // The device itself, not the name it was given: a second name (a by-id link) of a device
    // another program holds must find it held, and the lock file is named after the node.
    node_ = os::DeviceNode(device);
    port_.setPortName(QString::fromStdString(node_));
    if (port_.open(QIODevice::ReadOnly)) {
        return;
    }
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
    const std::string reason =
        os::OpenFailureReason(node_, fault, port_.errorString().toStdString(), os::LockFolders());
    port_.clearError();
    throw serial::CommError("cannot open " + portText + ": " + reason);
}

void QtSerialDriver::wakeAt(int threshold) {
    threshold_ = threshold;
    // The terminal driver reports the port readable only once the rest of a chunk waits, so
    // the event loop wakes once a chunk rather than for every few bytes the line delivers.
    // What Qt has read ahead already counts, or a chunk would wait for half the next one.
    // Reads stay non-blocking and take whatever waits.
    if (!port_.isOpen()) {
        return;
    }
    const int wanted = std::clamp(threshold - int(port_.bytesAvailable()), 1, 255);
    termios tio{};
    const int fd = int(port_.handle());
    if (wanted != vmin_ && fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
        tio.c_cc[VMIN] = cc_t(wanted);
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &tio) == 0) {
            vmin_ = wanted;
        }
    }
}

void QtSerialDriver::onError(QSerialPort::SerialPortError error) {
    // A read that failed: the device went away, or another program on the same device took
    // the bytes between the ready-read notification and the read. Which one is decided
    // outside the signal that reported it.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && !checkQueued_) {
        checkQueued_ = true;
        QMetaObject::invokeMethod(
            &port_,
            [this, opening = openings_] {
                if (opening == openings_) { // not a port opened again since
                    checkQueued_ = false;
                    checkDevice();
                }
            },
            Qt::QueuedConnection);
    }
}

void QtSerialDriver::checkDevice() {
    if (!port_.isOpen()) {
        return;
    }
    const bool gone = os::DeviceGone(port_.handle(), node_);
    port_.clearError();
    if (gone) {
        // Closed, or the notifier of a hung-up device would keep firing.
        port_.close();
        if (listener_.wentAway) {
            listener_.wentAway();
        }
        return;
    }
    // Still there with nothing to read: Qt stopped reading after the empty read, and a
    // change of the buffer size is what starts it again.
    port_.setReadBufferSize(port_.readBufferSize());
    wakeAt(threshold_);
    if (port_.bytesAvailable() >= threshold_ && threshold_ > 0) {
        readyRead();
    }
}

} // namespace

std::unique_ptr<CommDriver> MakeCommDriver(CommDriver::Listener listener) {
    return std::make_unique<QtSerialDriver>(std::move(listener));
}

} // namespace thermavik::platform
