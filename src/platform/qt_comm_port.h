#pragma once

#include "os/port_diagnosis.h"
#include "platform/comm_driver.h"
#include "serial/comm_port.h"
#include "serial/read_ahead.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace thermavik::platform {

// The serial port on a real device, receive-only: the monitor's properties on the system's
// driver (the terminal device on Linux, the Win32 comm API on Windows), raising OnComm on the event
// thread once RThreshold bytes wait.
class QtCommPort : public QObject, public serial::CommPort {
public:
    // The device a COM number opens; nothing for a number that names no port.
    using DeviceFor = std::function<std::optional<std::string>(int number)>;

    // `lockFolders`: where the devices' lock files are looked for and written (the system's
    // usual folders unless a test gives its own).
    explicit QtCommPort(DeviceFor deviceFor,
                        std::vector<std::filesystem::path> lockFolders = os::LockFolders());
    ~QtCommPort() override;

    void setCommPort(int number) override;
    void setSettings(const std::string& settings) override;
    void setRThreshold(int bytes) override {
        rThreshold_ = bytes;
        driver_->wakeAt(rThreshold_);
    }
    void setInputLen(int bytes) override { inputLen_ = bytes; }
    void setPortOpen(bool open) override;
    bool portOpen() const override { return driver_->isOpen(); }
    void setInBufferCount(int count) override;
    int commEvent() const override { return event_; }
    void takeInput(std::vector<std::uint8_t>& into) override;
    int commPort() const override { return commPort_; }
    std::string settings() const override { return settings_; }
    std::string deviceName() const override { return device_; }

    // Drains every `ms` milliseconds while open, 0 wakes at every arrival; before the port
    // opens. Where the system's driver cannot pace, the port wakes at every arrival.
    void setPace(int ms);
    bool paced() const { return pace_ > 0 && paceTimer_.isActive(); }
    // Reads what waits and hands every whole chunk over; then afterDrain.
    void drain();
    // Every byte read from the device so far.
    std::uint64_t bytesReceived() const { return driver_->received(); }
    // After each chunk of a drain, with a chunk's time on the line.
    std::function<void(int chunkMs)> betweenChunks;
    std::function<void()> afterDrain;

private:
    std::string resolve(int number) const;
    std::string portText() const; // "COM3 (/dev/ttyUSB0)"
    void applyLineSettings();
    void onReadyRead();
    void onWentAway();

    DeviceFor deviceFor_;
    std::unique_ptr<CommDriver> driver_;
    int commPort_ = 1;
    std::string device_; // as the COM number names it
    std::string settings_ = "9600,N,8,1";
    serial::LineSettings line_{9600, 'N', 8, 1};
    int rThreshold_ = 0;
    int inputLen_ = 0;
    int event_ = 0;
    bool raising_ = false;
    bool reraiseQueued_ = false;
    int pace_ = 0;
    QTimer paceTimer_;
    serial::ReadAhead readAhead_; // drained from the driver, not yet taken
};

} // namespace thermavik::platform
