#pragma once

// The serial port's driver on Windows, in three files: comm_driver_win.cpp opens and closes
// the port, comm_reception_win.cpp waits for and reads what arrives, comm_messages_win.cpp
// says what the system's codes mean.

#include "platform/port/comm_driver.h"

#include "os/serial_line.h"

#include <QWinEventNotifier>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>

namespace thermavik::platform {

// How much one read asks for; a read that gets less has taken all that waited.
constexpr DWORD kReadChunk = 4096;
// How many failed waits or reads in a row, each with nothing read, make a port that cannot
// receive.
constexpr int kMostFruitlessWaits = 100;
// How long a close waits for the system to end the pending wait it cancelled.
constexpr DWORD kCancelWaitMs = 1000;

// The driver: one port opened for overlapped I/O, its wait or read pending while it is open.
class WinCommDriver : public CommDriver {
public:
    explicit WinCommDriver(Listener listener);
    ~WinCommDriver() override;
    WinCommDriver(const WinCommDriver&) = delete;
    WinCommDriver& operator=(const WinCommDriver&) = delete;

    void open(const std::string& device, const std::string& portText) override;
    void close() override;
    bool isOpen() const override { return port_ != INVALID_HANDLE_VALUE; }
    bool applyLineSettings(const core::LineSettings& line) override {
        return os::SetSerialLine(port_, line.baud, line.parity, line.dataBits, line.stopBits);
    }
    std::int64_t bytesAvailable() const override { return std::int64_t(buffer_.size()); }
    std::size_t read(std::uint8_t* into, std::size_t count) override {
        const std::size_t n = std::min(count, buffer_.size());
        std::copy_n(buffer_.begin(), n, into);
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
        return n;
    }
    // The port has just read everything the system held (pull): what the system holds now
    // arrived since, and may begin with the next frame's marker, so it is not purged.
    void clearInput() override { buffer_.clear(); }
    // A wait ends at every arrival; the port counts the bytes against its threshold.
    void wakeAt(int) override {}
    std::uint64_t received() const override { return received_; }
    bool setDrained(bool drained) override {
        drained_ = drained;
        notifier_.setEnabled(isOpen() && !drained_);
        return true;
    }
    // What the ended wait or read brought, and then everything that waits, also behind a wait
    // or read that has not ended yet; a device gone is found here.
    void pull() override;

private:
    // What the notifier hears the end of: the wait for arriving bytes, or a read that waits.
    enum class Pending { None, Wait, Read };

    DWORD startWait();
    DWORD readWaiting();
    DWORD systemHolds() const;
    void endPending();
    void onWaitEnded();
    void tellLater();
    // Closes the port, says why on stderr and tells the listener.
    void wentAway(const std::string& why);

    Listener listener_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE event_;
    QWinEventNotifier notifier_;
    OVERLAPPED pending_{};
    Pending what_ = Pending::None;
    DWORD events_ = 0;                 // what the pending wait reports
    std::uint8_t chunk_[kReadChunk]{}; // where a read puts its bytes, until it ends
    int fruitlessWaits_ = 0;           // failed waits or reads in a row that found nothing
    bool endedHere_ = false;           // the pending wait or read was cancelled by pull()
    bool pulling_ = false;             // in pull(): the port hears of what it finds later
    std::vector<std::uint8_t> buffer_;
    std::uint64_t received_ = 0;
    bool drained_ = false;
    std::string portText_; // "COM3 (COM3)", for the reason a port closed itself
};

} // namespace thermavik::platform
