#include "serial/memory_comm_port.h"

#include <memory>

namespace thermavik::serial {

void MemoryPortLoop::runPosted() {
    while (!posted_.empty()) {
        const std::function<void()> call = std::move(posted_.front());
        posted_.pop_front();
        call();
    }
}

namespace {
std::optional<std::string> MemoryDevice(int number) {
    if (number < 1 || number > 255) {
        return std::nullopt;
    }
    return "memory:COM" + std::to_string(number);
}
} // namespace

MemoryCommPort::MemoryCommPort()
    : SerialPort(
          MemoryDevice,
          [this](CommDriver::Listener listener) {
              return std::make_unique<MemoryCommDriver>(
                  std::move(listener),
                  [this](const std::string&) { return refusedPorts.count(commPort()) != 0; });
          },
          *this),
      memory_(static_cast<MemoryCommDriver*>(&driver())) {}

void MemoryCommPort::setCommPort(int number) {
    log.push_back("CommPort=" + std::to_string(number));
    SerialPort::setCommPort(number);
}

void MemoryCommPort::setSettings(const std::string& settings) {
    log.push_back("Settings=" + settings);
    SerialPort::setSettings(settings);
}

void MemoryCommPort::setRThreshold(int bytes) {
    log.push_back("RThreshold=" + std::to_string(bytes));
    SerialPort::setRThreshold(bytes);
}

void MemoryCommPort::setInputLen(int bytes) {
    log.push_back("InputLen=" + std::to_string(bytes));
    SerialPort::setInputLen(bytes);
}

void MemoryCommPort::setPortOpen(bool open) {
    log.push_back(std::string("PortOpen=") + (open ? "true" : "false"));
    SerialPort::setPortOpen(open);
}

void MemoryCommPort::setInBufferCount(int count) {
    log.push_back("InBufferCount=" + std::to_string(count));
    if (portOpen() && count == 0) {
        ++flushes;
    }
    SerialPort::setInBufferCount(count);
}

std::string MemoryCommPort::deviceName() const {
    return "memory:COM" + std::to_string(commPort());
}

void MemoryCommPort::feed(const std::vector<std::uint8_t>& bytes) {
    memory_->feed(bytes);
    runPosted();
}

} // namespace thermavik::serial
