#include "platform/qt_comm_port.h"

#include "core/diagnostics.h"

#include <QMetaObject>
#include <algorithm>

namespace thermavik::platform {

QtCommPort::QtCommPort(DeviceFor deviceFor, std::vector<std::filesystem::path> lockFolders)
    : deviceFor_(std::move(deviceFor)),
      driver_(MakeCommDriver({[this] { onReadyRead(); }, [this] { onWentAway(); }})) {
    driver_->setLockFolders(std::move(lockFolders));
    paceTimer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&paceTimer_, &QTimer::timeout, this, [this] { drain(); });
}

// The driver lets go of its listener before it closes the device.
QtCommPort::~QtCommPort() = default;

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
    if (driver_->isOpen()) {
        throw serial::CommError("cannot set COM" + std::to_string(number) + ": " + portText() +
                                " is open");
    }
    device_ = resolve(number);
    commPort_ = number;
}

void QtCommPort::setSettings(const std::string& settings) {
    line_ = serial::ParseLineSettings(settings);
    settings_ = settings;
    if (driver_->isOpen()) {
        applyLineSettings();
        driver_->wakeAt(rThreshold_);
    }
}

void QtCommPort::applyLineSettings() {
    if (!driver_->applyLineSettings(line_)) {
        throw serial::CommError("cannot open " + portText() + ": it refused the settings " +
                                settings_);
    }
}

void QtCommPort::setPace(int ms) {
    pace_ = ms;
}

void QtCommPort::setPortOpen(bool open) {
    if (!open) {
        paceTimer_.stop();
        driver_->setPaced(false);
        driver_->close();
        readAhead_.clear();
        return;
    }
    if (driver_->isOpen()) {
        return;
    }
    if (device_.empty()) {
        device_ = resolve(commPort_);
    }
    readAhead_.clear();
    driver_->open(device_, portText());
    try {
        applyLineSettings();
    } catch (...) {
        driver_->close();
        throw;
    }
    driver_->wakeAt(rThreshold_);
    if (pace_ > 0 && driver_->setPaced(true)) {
        paceTimer_.start(pace_);
    }
}

void QtCommPort::setInBufferCount(int count) {
    if (count == 0 && driver_->isOpen()) {
        // Inside a drain's hand-over the moment of the flush is that of its chunk: what was
        // read after the chunk's write, and all the system holds, had not arrived yet then.
        if (paced() && raising_) {
            readAhead_.dropBrokenWrite();
            return;
        }
        readAhead_.clear();
        driver_->clearInput();
        driver_->wakeAt(rThreshold_);
    }
}

void QtCommPort::takeInput(std::vector<std::uint8_t>& into) {
    into.clear();
    if (!driver_->isOpen()) {
        return;
    }
    if (paced()) {
        readAhead_.takeInput(into, inputLen_);
        return;
    }
    std::int64_t n = driver_->bytesAvailable();
    if (inputLen_ > 0 && n > inputLen_) {
        n = inputLen_;
    }
    if (n <= 0) {
        return;
    }
    into.resize(std::size_t(n));
    into.resize(driver_->read(into.data(), into.size()));
}

void QtCommPort::drain() {
    if (raising_ || !paced() || !driver_->isOpen()) {
        return;
    }
    driver_->pull();
    std::uint8_t step[4096];
    while (const std::size_t n = driver_->read(step, sizeof step)) {
        readAhead_.append(step, n);
    }
    raising_ = true;
    serial::HandOver(
        readAhead_, std::size_t(std::max(rThreshold_, 0)),
        serial::LineMilliseconds(line_, rThreshold_),
        [this] {
            event_ = serial::kCommEventReceive;
            if (OnComm) {
                OnComm();
            }
            return driver_->isOpen();
        },
        betweenChunks);
    raising_ = false;
    if (afterDrain) {
        afterDrain();
    }
}

void QtCommPort::onReadyRead() {
    if (paced()) {
        return; // the next drain reads it
    }
    reraiseQueued_ = false;
    if (raising_ || rThreshold_ <= 0 || !driver_->isOpen() ||
        driver_->bytesAvailable() < rThreshold_) {
        driver_->wakeAt(rThreshold_);
        return;
    }
    raising_ = true;
    event_ = serial::kCommEventReceive;
    if (OnComm) {
        OnComm();
    }
    raising_ = false;
    driver_->wakeAt(rThreshold_);
    // A backlog is handed over one chunk per pass of the event loop, so the timers still run.
    if (driver_->isOpen() && driver_->bytesAvailable() >= rThreshold_ && !reraiseQueued_) {
        reraiseQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { onReadyRead(); }, Qt::QueuedConnection);
    }
}

void QtCommPort::onWentAway() {
    core::Report(portText() + " went away");
    if (OnDeviceGone) {
        OnDeviceGone();
    }
}

} // namespace thermavik::platform
