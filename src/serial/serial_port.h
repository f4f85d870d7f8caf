#pragma once

#include "core/comm_port.h"
#include "serial/comm_driver.h"
#include "serial/read_ahead.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace thermavik::serial {

// What a port needs of its event loop: the drain's timer, and a call once the event being
// handled is over.
class PortLoop {
public:
    virtual ~PortLoop() = default;
    virtual void startDrains(int ms) = 0;
    virtual void stopDrains() = 0;
    virtual bool draining() const = 0;
    virtual void post(std::function<void()> call) = 0;
};

// The serial port, receive-only, over any driver: the monitor's properties, OnComm raised once
// RThreshold bytes wait, a backlog handed over one chunk per pass of the event loop, and the
// drained hand-over of what a drain read.
class SerialPort : public core::CommPort {
public:
    // The device a COM number opens; nothing for a number that names no port.
    using DeviceFor = std::function<std::optional<std::string>(int number)>;
    using MakeDriver = std::function<std::unique_ptr<CommDriver>(CommDriver::Listener)>;

    SerialPort(DeviceFor deviceFor, const MakeDriver& makeDriver, PortLoop& loop);
    ~SerialPort() override;

    void setCommPort(int number) override;
    void setSettings(const std::string& settings) override;
    void setRThreshold(int bytes) override;
    void setInputLen(int bytes) override { inputLen_ = bytes; }
    void setPortOpen(bool open) override;
    bool portOpen() const override { return driver_->isOpen(); }
    void setInBufferCount(int count) override;
    int commEvent() const override { return event_; }
    void takeInput(std::vector<std::uint8_t>& into) override;
    int commPort() const override { return commPort_; }
    std::string settings() const override { return settings_; }
    std::string deviceName() const override { return device_; }

    // Drains every `ms` milliseconds while open, 0 wakes at every arrival. Where the driver
    // cannot drain, the port wakes at every arrival.
    void setDrainEvery(int ms);
    int drainEvery() const { return drainEvery_; }
    bool drained() const { return drainEvery_ > 0 && loop_.draining(); }
    // Reads what waits and hands every whole chunk over; then afterDrain.
    void drain();
    std::optional<core::Arrival> chunkArrival() const override { return arrival_; }
    std::uint64_t wakeups() const override { return wakeups_; }
    // Where the port reads the time; tests hand in a clock of their own.
    void setClock(std::function<core::Arrival()> clock) { clock_ = std::move(clock); }
    // Every byte read from the device so far.
    std::uint64_t bytesReceived() const { return driver_->received(); }
    // After each chunk of a drain, with a chunk's time on the line.
    std::function<void(int chunkMs)> betweenChunks;
    std::function<void()> afterDrain;

protected:
    CommDriver& driver() { return *driver_; }
    std::size_t readAhead() const { return readAhead_.size(); }
    // Raises OnComm with `code`.
    void raise(int code);

private:
    std::string resolve(int number) const;
    std::string portText() const; // "COM3 (/dev/ttyUSB0)"
    void applyLineSettings();
    void readWaiting();
    void rearm();
    std::int64_t takeable() const; // what the handler can take
    void startDraining();
    void stopDraining();
    void onReadyRead();
    void raiseChunk(const core::Arrival& read);
    void onWentAway();

    DeviceFor deviceFor_;
    PortLoop& loop_;
    std::unique_ptr<CommDriver> driver_;
    int commPort_ = 1;
    std::string device_; // as the COM number names it
    std::string settings_ = "9600,N,8,1";
    core::LineSettings line_{9600, 'N', 8, 1};
    int rThreshold_ = 0;
    int inputLen_ = 0;
    int event_ = 0;
    bool raising_ = false;
    bool reraiseQueued_ = false;
    int drainEvery_ = 0;
    std::uint64_t wakeups_ = 0; // arrivals the driver told of while not drained, and drains
    ReadAhead readAhead_;       // drained from the driver, not yet taken
    std::function<core::Arrival()> clock_;
    std::chrono::steady_clock::time_point lastRead_{}; // when the driver was last read
    std::optional<core::Arrival> arrival_;             // the chunk's being handed over
};

} // namespace thermavik::serial
