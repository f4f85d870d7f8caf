#pragma once

#include "serial/comm_port.h"

#include <QObject>
#include <QSerialPort>
#include <functional>
#include <optional>
#include <string>

namespace thermavik::platform {

// The serial port on a real device through QSerialPort, receive-only.
class QtCommPort : public QObject, public serial::CommPort {
public:
    // The device a COM number opens; nothing for a number that names no port.
    using DeviceFor = std::function<std::optional<std::string>(int number)>;

    explicit QtCommPort(DeviceFor deviceFor);
    ~QtCommPort() override;

    void setCommPort(int number) override;
    void setSettings(const std::string& settings) override;
    void setRThreshold(int bytes) override {
        rThreshold_ = bytes;
        wakeAtThreshold();
    }
    void setInputLen(int bytes) override { inputLen_ = bytes; }
    void setPortOpen(bool open) override;
    bool portOpen() const override { return port_.isOpen(); }
    void setInBufferCount(int count) override;
    int commEvent() const override { return event_; }
    void takeInput(std::vector<std::uint8_t>& into) override;
    int commPort() const override { return commPort_; }
    std::string settings() const override { return settings_; }
    std::string deviceName() const override { return device_; }

private:
    std::string resolve(int number) const;
    std::string portText() const; // "COM3 (/dev/ttyUSB0)"
    void applyLineSettings();
    void wakeAtThreshold();
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void checkDevice();

    DeviceFor deviceFor_;
    QSerialPort port_;
    int commPort_ = 1;
    std::string device_; // as the COM number names it
    std::string node_;   // the device itself, links resolved
    std::string settings_ = "9600,N,8,1";
    serial::LineSettings line_{9600, 'N', 8, 1};
    int rThreshold_ = 0;
    int inputLen_ = 0;
    int event_ = 0;
    bool raising_ = false;
    bool reraiseQueued_ = false;
    bool checkQueued_ = false;
    unsigned openings_ = 0;
    int vmin_ = -1; // what the driver was last told to wait for
};

} // namespace thermavik::platform
