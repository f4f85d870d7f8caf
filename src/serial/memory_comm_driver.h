#pragma once

#include "serial/comm_driver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace thermavik::serial {

// A driver held in memory, for tests: bytes fed in wait as in the system's buffer and are
// told to the port at once unless it reads drained; bytes can wait behind a read that has not
// ended; a device can be refused or vanish.
class MemoryCommDriver : public CommDriver {
public:
    // `refuses`: true for a device that is refused at opening.
    MemoryCommDriver(Listener listener, std::function<bool(const std::string& device)> refuses)
        : listener_(std::move(listener)), refuses_(std::move(refuses)) {}

    void open(const std::string& device, const std::string& portText) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool applyLineSettings(const core::LineSettings&) override { return true; }
    std::int64_t bytesAvailable() const override { return std::int64_t(buffer_.size()); }
    std::size_t read(std::uint8_t* into, std::size_t count) override;
    std::uint64_t received() const override { return received_; }
    void clearInput() override;
    void wakeAt(int) override {}
    bool setDrained(bool drained) override {
        drained_ = drained;
        return true;
    }
    // Ends the pending read: what waited behind it can be read.
    void pull() override;

    // Appends to the system's buffer and tells the port, unless drained.
    void feed(const std::vector<std::uint8_t>& bytes);
    // Appends to the system's buffer without telling the port.
    void queue(const std::vector<std::uint8_t>& bytes);
    // Bytes that arrived while a read was pending, as a Win32 read holds them until it ends:
    // read() reaches them only after pull(), and the port is not told.
    void hold(const std::vector<std::uint8_t>& bytes);
    // The device vanished: the driver closes itself and says so.
    void vanish();

private:
    Listener listener_;
    std::function<bool(const std::string& device)> refuses_;
    bool open_ = false;
    bool drained_ = false;
    std::deque<std::uint8_t> buffer_; // the system's buffer
    std::deque<std::uint8_t> held_;   // the system's too, behind the pending read
    std::uint64_t received_ = 0;
};

} // namespace thermavik::serial
