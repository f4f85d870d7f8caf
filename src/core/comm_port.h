#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace thermavik::core {

// Raised by a port operation that the port refuses: an unknown number, a missing or busy
// device, settings it cannot take.
class CommError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kCommEventReceive = 2;

// A moment on both clocks: the wall clock's for a stamp, the monotonic one for arithmetic.
struct Arrival {
    std::chrono::system_clock::time_point wall;
    std::chrono::steady_clock::time_point steady;
};

// The serial port as the monitor drives it: the properties it sets and reads, and the event
// it raises on the window's event thread.
class CommPort {
public:
    virtual ~CommPort() = default;

    virtual void setCommPort(int number) = 0; // only while closed
    virtual void setSettings(const std::string& settings) = 0;
    virtual void setRThreshold(int bytes) = 0;
    virtual void setInputLen(int bytes) = 0;
    virtual void setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // 0 discards what waits up to the next frame marker, all of it when there is none; on a
    // closed port it does nothing.
    virtual void setInBufferCount(int count) = 0;
    virtual int commEvent() const = 0;
    // Takes at most InputLen waiting bytes (all of them when InputLen is 0) into `into`,
    // which keeps its storage from chunk to chunk.
    virtual void takeInput(std::vector<std::uint8_t>& into) = 0;
    std::vector<std::uint8_t> input() {
        std::vector<std::uint8_t> bytes;
        takeInput(bytes);
        return bytes;
    }

    // What the port was last set to, for display and state dumps.
    virtual int commPort() const = 0;
    virtual std::string settings() const = 0;
    virtual std::string deviceName() const = 0;

    // When the chunk being handed over arrived; nothing outside a hand-over, or where the port
    // does not know.
    virtual std::optional<Arrival> chunkArrival() const { return std::nullopt; }
    // How often the port woke the event thread so far: arrivals it was told of and drains.
    virtual std::uint64_t wakeups() const { return 0; }

    // Raised for each communication event; read commEvent() inside it.
    std::function<void()> OnComm;
    // Raised after the port closed by itself because its device went away.
    std::function<void()> OnDeviceGone;
};

struct LineSettings {
    int baud = 0;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
};

// Parses "57600,N,8,1"; throws CommError on anything else it cannot take.
LineSettings ParseLineSettings(const std::string& text);

// When a chunk arrived, placed back from the read that found it: `after` bytes came after its
// last one, each taking its time on the line; never before `since` (the read before), never
// after the read.
Arrival ArrivalOf(const Arrival& read, std::chrono::steady_clock::time_point since,
                  std::size_t after, const LineSettings& line);

// How long `bytes` take on the line, in whole milliseconds (a start bit, the data, the
// parity and the stop bits a byte).
int LineMilliseconds(const LineSettings& line, int bytes);

} // namespace thermavik::core
