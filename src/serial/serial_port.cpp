#include "serial/serial_port.h"

#include "core/diagnostics.h"

#include <algorithm>

namespace thermavik::serial {

SerialPort::SerialPort(DeviceFor deviceFor, const MakeDriver& makeDriver, PortLoop& loop)
    : deviceFor_(std::move(deviceFor)), loop_(loop),
      driver_(makeDriver({[this] { onReadyRead(); }, [this] { onWentAway(); }})), clock_([] {
          return core::Arrival{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
      }) {}

// The driver lets go of its listener before it closes the device.
SerialPort::~SerialPort() = default;

std::string SerialPort::resolve(int number) const {
    const std::optional<std::string> device = deviceFor_(number);
    if (!device) {
        throw core::CommError("cannot open COM" + std::to_string(number) + ": no such port");
    }
    return *device;
}

std::string SerialPort::portText() const {
    return "COM" + std::to_string(commPort_) + " (" + device_ + ")";
}

void SerialPort::setCommPort(int number) {
    if (driver_->isOpen()) {
        throw core::CommError("cannot set COM" + std::to_string(number) + ": " + portText() +
                              " is open");
    }
    device_ = resolve(number);
    commPort_ = number;
}

void SerialPort::setSettings(const std::string& settings) {
    line_ = core::ParseLineSettings(settings);
    settings_ = settings;
    if (driver_->isOpen()) {
        applyLineSettings();
        rearm();
    }
}

void SerialPort::setRThreshold(int bytes) {
    rThreshold_ = bytes;
    rearm();
}

void SerialPort::applyLineSettings() {
    if (!driver_->applyLineSettings(line_)) {
        throw core::CommError("cannot open " + portText() + ": it refused the settings " +
                              settings_);
    }
}

void SerialPort::setDrainEvery(int ms) {
    drainEvery_ = ms;
    if (!driver_->isOpen()) {
        return;
    }
    stopDraining();
    startDraining();
}

void SerialPort::startDraining() {
    if (drainEvery_ > 0 && driver_->setDrained(true)) {
        loop_.startDrains(drainEvery_);
    }
}

void SerialPort::stopDraining() {
    loop_.stopDrains();
    driver_->setDrained(false);
}

void SerialPort::setPortOpen(bool open) {
    if (!open) {
        stopDraining();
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
    lastRead_ = clock_().steady;
    try {
        applyLineSettings();
    } catch (...) {
        driver_->close();
        throw;
    }
    rearm();
    startDraining();
}

// One rule at every moment: a flush drops what waits up to the next frame marker, all of it
// when there is none, so a whole frame that already waits is kept. Inside a drain's hand-over
// the moment of the flush is that of its chunk: what the system holds arrived after it, and
// stays.
void SerialPort::setInBufferCount(int count) {
    if (count != 0 || !driver_->isOpen()) {
        return;
    }
    const bool handingOver = drained() && raising_;
    if (!handingOver) {
        readWaiting();
    }
    readAhead_.dropBrokenWrite();
    if (!handingOver && readAhead_.size() == 0) {
        driver_->clearInput(); // what the driver could not read yet
    }
    rearm();
}

// Everything the system holds, into the read-ahead.
void SerialPort::readWaiting() {
    driver_->pull();
    std::uint8_t step[4096];
    while (const std::size_t n = driver_->read(step, sizeof step)) {
        readAhead_.append(step, n);
    }
}

// The driver wakes once a chunk waits, what was read ahead counted.
void SerialPort::rearm() {
    const int ahead = int(std::min<std::size_t>(readAhead_.size(), 1u << 20));
    driver_->wakeAt(rThreshold_ > 0 ? std::max(1, rThreshold_ - ahead) : rThreshold_);
}

// A chunk is stamped with when it arrived: what came after it, before the read, placed back.
void SerialPort::raiseChunk(const core::Arrival& read) {
    const std::size_t waiting = std::size_t(std::max<std::int64_t>(takeable(), 0));
    const std::size_t after = waiting - std::min(waiting, std::size_t(std::max(rThreshold_, 0)));
    arrival_ = core::ArrivalOf(read, lastRead_, after, line_);
    raise(core::kCommEventReceive);
    arrival_.reset();
}

std::int64_t SerialPort::takeable() const {
    return std::int64_t(readAhead_.size()) + (drained() ? 0 : driver_->bytesAvailable());
}

void SerialPort::takeInput(std::vector<std::uint8_t>& into) {
    into.clear();
    if (!driver_->isOpen()) {
        return;
    }
    readAhead_.takeInput(into, inputLen_);
    if (drained()) {
        return; // what the system holds arrived after the drain
    }
    std::int64_t n = driver_->bytesAvailable();
    if (inputLen_ > 0) {
        n = std::min(n, std::int64_t(inputLen_) - std::int64_t(into.size()));
    }
    if (n <= 0) {
        return;
    }
    const std::size_t had = into.size();
    into.resize(had + std::size_t(n));
    into.resize(had + driver_->read(into.data() + had, std::size_t(n)));
}

void SerialPort::raise(int code) {
    event_ = code;
    if (OnComm) {
        OnComm();
    }
}

void SerialPort::drain() {
    if (raising_ || !drained() || !driver_->isOpen()) {
        return;
    }
    ++wakeups_;
    const core::Arrival read = clock_();
    readWaiting();
    raising_ = true;
    HandOver(
        readAhead_, std::size_t(std::max(rThreshold_, 0)),
        core::LineMilliseconds(line_, rThreshold_),
        [this, &read] {
            raiseChunk(read);
            return driver_->isOpen();
        },
        betweenChunks);
    raising_ = false;
    lastRead_ = read.steady;
    if (afterDrain) {
        afterDrain();
    }
}

void SerialPort::onReadyRead() {
    if (drained()) {
        return; // the next drain reads it
    }
    ++wakeups_;
    reraiseQueued_ = false;
    const std::int64_t before = driver_->isOpen() ? takeable() : 0;
    if (raising_ || rThreshold_ <= 0 || !driver_->isOpen() || before < rThreshold_) {
        rearm();
        return;
    }
    const core::Arrival read = clock_();
    raising_ = true;
    raiseChunk(read);
    raising_ = false;
    lastRead_ = read.steady;
    rearm();
    // A backlog is handed over one chunk per pass of the event loop, so the timers still run;
    // a handler that took nothing waits for more bytes.
    if (driver_->isOpen() && takeable() >= rThreshold_ && takeable() < before && !reraiseQueued_) {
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
