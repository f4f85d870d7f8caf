#pragma once

#include "serial/comm_port.h"
#include "serial/read_ahead.h"

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace thermavik::serial {

// A port held in memory, for tests: bytes are fed in, ports can be made to refuse opening,
// errors can be raised, and every property set and every flush is recorded.
class MemoryCommPort : public CommPort {
public:
    void setCommPort(int number) override;
    void setSettings(const std::string& settings) override;
    void setRThreshold(int bytes) override;
    void setInputLen(int bytes) override;
    void setPortOpen(bool open) override;
    bool portOpen() const override { return open_; }
    void setInBufferCount(int count) override;
    int commEvent() const override { return event_; }
    void takeInput(std::vector<std::uint8_t>& into) override;
    int commPort() const override { return commPort_; }
    std::string settings() const override { return settings_; }
    std::string deviceName() const override;

    // Appends to the receive buffer and raises OnComm with event 2 as long as the threshold is
    // reached and the handler keeps taking bytes.
    void feed(const std::vector<std::uint8_t>& bytes);
    // Appends to the receive buffer without raising any event.
    void queue(const std::vector<std::uint8_t>& bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    // Paced, as the real port reads on a timer: bytes fed in wait in the system's buffer
    // without an event until drain() reads them all and hands them over a chunk at a time.
    void setPaced(bool paced) { paced_ = paced; }
    void drain();
    // Between two chunks of a drain, with a chunk's time on the line (see HandOver).
    std::function<void(int chunkMs)> betweenChunks;
    // Raises OnComm with the given event code.
    void raiseEvent(int code);
    // The device vanished: the port closes, as the real backend closes it.
    void vanish();

    std::set<int> refusedPorts{0};
    std::vector<std::string> log; // "CommPort=3", "PortOpen=true", "InBufferCount=0", ...
    int flushes = 0;
    std::size_t waiting() const { return buffer_.size() + readAhead_.size(); }

private:
    void deliver();

    int commPort_ = 1;
    std::string settings_ = "9600,N,8,1";
    int rThreshold_ = 0;
    int inputLen_ = 0;
    bool open_ = false;
    int event_ = 0;
    std::deque<std::uint8_t> buffer_; // the system's buffer
    bool paced_ = false;
    bool handingOver_ = false; // in a drain's hand-over, where a flush keeps the next write
    ReadAhead readAhead_;      // read by a drain, not yet taken
};

} // namespace thermavik::serial
