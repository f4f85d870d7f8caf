#pragma once

#include "serial/memory_comm_driver.h"
#include "serial/serial_port.h"

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace thermavik::serial {

// The event loop of a port in memory: a test drains it by hand, and a call queued while an
// event is handled runs once the event is over.
class MemoryPortLoop : public PortLoop {
public:
    void startDrains(int) override { draining_ = true; }
    void stopDrains() override { draining_ = false; }
    bool draining() const override { return draining_; }
    void post(std::function<void()> call) override { posted_.push_back(std::move(call)); }
    void runPosted();

private:
    bool draining_ = false;
    std::deque<std::function<void()>> posted_;
};

// The port on the memory driver, for tests: bytes are fed in, ports can be made to refuse
// opening, errors can be raised, and every property set and every flush is recorded.
class MemoryCommPort : private MemoryPortLoop, public SerialPort {
public:
    MemoryCommPort();

    void setCommPort(int number) override;
    void setSettings(const std::string& settings) override;
    void setRThreshold(int bytes) override;
    void setInputLen(int bytes) override;
    void setPortOpen(bool open) override;
    void setInBufferCount(int count) override;
    std::string deviceName() const override;

    // Appends to the receive buffer and raises OnComm with event 2 as long as the threshold is
    // reached and the handler keeps taking bytes.
    void feed(const std::vector<std::uint8_t>& bytes);
    // Appends to the receive buffer without raising any event.
    void queue(const std::vector<std::uint8_t>& bytes) { memory_->queue(bytes); }
    // Appends behind a read that has not ended: only a pull of the driver reaches the bytes.
    void hold(const std::vector<std::uint8_t>& bytes) { memory_->hold(bytes); }
    // Drained, as the real port reads on a timer: bytes fed in wait in the system's buffer
    // without an event until drain() reads them all and hands them over a chunk at a time.
    void setDrained(bool drained) { setDrainEvery(drained ? 1 : 0); }
    // Raises OnComm with the given event code.
    void raiseEvent(int code) { raise(code); }
    // The device vanished: the port closes, as the real driver closes it.
    void vanish() { memory_->vanish(); }

    std::set<int> refusedPorts{0};
    std::vector<std::string> log; // "CommPort=3", "PortOpen=true", "InBufferCount=0", ...
    int flushes = 0;
    std::size_t waiting() const { return std::size_t(memory_->bytesAvailable()) + readAhead(); }

private:
    MemoryCommDriver* memory_ = nullptr;
};

} // namespace thermavik::serial
