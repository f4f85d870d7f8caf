#pragma once

#include "core/comm_port.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace thermavik::serial {

// The system's side of a serial port opened for reading: it gives bytes and says when bytes
// or a hang-up arrived. The terminal device on Linux, the Win32 comm API on Windows, memory
// for the tests. SerialPort puts the monitor's properties on top of it: the COM number, the
// receive threshold, InputLen, the flush and the drained hand-over.
class CommDriver {
public:
    // What the driver tells its port, on the event thread.
    struct Listener {
        std::function<void()> readyRead; // bytes arrived, or reading may go on
        std::function<void()> wentAway;  // the driver closed itself: its device is gone
    };

    virtual ~CommDriver() = default;

    // Opens the device for reading; throws CommError "cannot open PORT: REASON", PORT being
    // `portText` ("COM3 (/dev/ttyUSB0)").
    virtual void open(const std::string& device, const std::string& portText) = 0;
    // The folders of the devices' lock files, looked at before an open; this driver's lock
    // file goes into the first one this user may write. None where the system has none.
    virtual void setLockFolders(std::vector<std::filesystem::path> folders) { (void)folders; }
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // False when the device refused them.
    virtual bool applyLineSettings(const core::LineSettings& line) = 0;
    // What has been read from the device and not yet taken.
    virtual std::int64_t bytesAvailable() const = 0;
    virtual std::size_t read(std::uint8_t* into, std::size_t count) = 0;
    // Every byte read from the device since the driver was made.
    virtual std::uint64_t received() const = 0;
    // Drops what waits here, and the terminal driver what the system holds too. The port calls
    // it only just after it read all that waits, so what the system holds then arrived since
    // and may begin with the next frame's marker: the Win32 driver keeps it.
    virtual void clearInput() = 0;
    // Where the system can wait for a count of bytes: report the port readable only once
    // `threshold` bytes wait in all, so the event loop wakes once a chunk.
    virtual void wakeAt(int threshold) = 0;
    // Drained reading: the driver no longer wakes for arriving bytes, and pull() reads what the
    // system holds, also what waits behind a read or wait that has not ended yet. False when
    // the driver cannot; it then goes on waking as before.
    virtual bool setDrained(bool drained) { return !drained; }
    virtual void pull() {}
};

} // namespace thermavik::serial
