#include "serial/serial_port.h"

#include "core/diagnostics.h"

#include <algorithm>

namespace thermavik::serial {

SerialPort::SerialPort(DeviceFor deviceFor, const MakeDriver& makeDriver, PortLoop& loop)
    : deviceFor_(std::move(deviceFor)), loop_(loop),
      driver_(makeDriver({[this] { onReadyRead(); }, [this] { onWentAway(); }})) {}

// The driver lets go of its listener before it closes the device.
SerialPort::~SerialPort() = default;

std::string SerialPort::resolve(int number) const {
    const std::optional<std::string> device = deviceFor_(number);
    if (!device) {
        throw CommError("cannot open COM" + std::to_string(number) + ": no such port");
    }
    return *device;
}

std::string SerialPort::portText() const {
    return "COM" + std::to_string(commPort_) + " (" + device_ + ")";
}

void SerialPort::setCommPort(int number) {
    if (driver_->isOpen()) {
        throw CommError("cannot set COM" + std::to_string(number) + ": " + portText() + " is open");
    }
    device_ = resolve(number);
    commPort_ = number;
}

void SerialPort::setSettings(const std::string& settings) {
    line_ = ParseLineSettings(settings);
    settings_ = settings;
    if (driver_->isOpen()) {
        applyLineSettings();
        driver_->wakeAt(rThreshold_);
    }
}

void SerialPort::setRThreshold(int bytes) {
    rThreshold_ = bytes;
    driver_->wakeAt(rThreshold_);
}

void SerialPort::applyLineSettings() {
    if (!driver_->applyLineSettings(line_)) {
        throw CommError("cannot open " + portText() + ": it refused the settings " + settings_);
    }
}

void SerialPort::setPace(int ms) {
    pace_ = ms;
    if (!driver_->isOpen()) {
        return;
    }
    stopPacing();
    startPacing();
}

void SerialPort::startPacing() {
    if (pace_ > 0 && driver_->setPaced(true)) {
        loop_.startDrains(pace_);
    }
}

void SerialPort::stopPacing() {
    loop_.stopDrains();
    driver_->setPaced(false);
}

void SerialPort::setPortOpen(bool open) {
    if (!open) {
        stopPacing();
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
    startPacing();
}

void SerialPort::setInBufferCount(int count) {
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

void SerialPort::takeInput(std::vector<std::uint8_t>& into) {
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

void SerialPort::raise(int code) {
    event_ = code;
    if (OnComm) {
        OnComm();
    }
}

void SerialPort::drain() {
    if (raising_ || !paced() || !driver_->isOpen()) {
        return;
    }
    driver_->pull();
    std::uint8_t step[4096];
    while (const std::size_t n = driver_->read(step, sizeof step)) {
        readAhead_.append(step, n);
    }
    raising_ = true;
    HandOver(
        readAhead_, std::size_t(std::max(rThreshold_, 0)), LineMilliseconds(line_, rThreshold_),
        [this] {
            raise(kCommEventReceive);
            return driver_->isOpen();
        },
        betweenChunks);
    raising_ = false;
    if (afterDrain) {
        afterDrain();
    }
}

void SerialPort::onReadyRead() {
    if (paced()) {
        return; // the next drain reads it
    }
    reraiseQueued_ = false;
    const std::int64_t waiting = driver_->isOpen() ? driver_->bytesAvailable() : 0;
    if (raising_ || rThreshold_ <= 0 || !driver_->isOpen() || waiting < rThreshold_) {
        driver_->wakeAt(rThreshold_);
        return;
    }
    raising_ = true;
    raise(kCommEventReceive);
    raising_ = false;
    driver_->wakeAt(rThreshold_);
    // A backlog is handed over one chunk per pass of the event loop, so the timers still run;
    // a handler that took nothing waits for more bytes.
    if (driver_->isOpen() && driver_->bytesAvailable() >= rThreshold_ &&
        driver_->bytesAvailable() < waiting && !reraiseQueued_) {
        reraiseQueued_ = true;
        loop_.post([this] { onReadyRead(); });
    }
}

void SerialPort::onWentAway() {
    core::Report(portText() + " went away");
    if (OnDeviceGone) {
        OnDeviceGone();
    }
}

} // namespace thermavik::serial
